# Precompiled header sets: each target parses the JUCE modules most of its files include once.
set(BRENVO_PCH_CORE <juce_core/juce_core.h> <juce_audio_basics/juce_audio_basics.h>)
set(BRENVO_PCH_ENGINE ${BRENVO_PCH_CORE} <juce_events/juce_events.h> <juce_graphics/juce_graphics.h>
    <juce_audio_formats/juce_audio_formats.h> <juce_audio_devices/juce_audio_devices.h>)
set(BRENVO_PCH_GUI ${BRENVO_PCH_CORE} <juce_events/juce_events.h> <juce_graphics/juce_graphics.h>
    <juce_data_structures/juce_data_structures.h> <juce_gui_basics/juce_gui_basics.h>)
set(BRENVO_PCH_APP ${BRENVO_PCH_GUI} <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_devices/juce_audio_devices.h> <juce_audio_processors/juce_audio_processors.h>)

# brenvo_layer(NAME DIR [EXCLUDE SUBDIR...] [DEPENDS LIB...] [PCH CORE|ENGINE|GUI|APP]): one static library per layer of
# the system, made of every source file in its folder (sub-folders included, but for those
# excluded, which build into libraries of their own).
function(brenvo_layer name dir)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "PCH" "EXCLUDE;DEPENDS")
    if(NOT arg_PCH)
        set(arg_PCH CORE)
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    foreach(sub ${arg_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}(/|$)")
    endforeach()
    if(NOT sources)
        add_library(brenvo_${name} INTERFACE)
        target_include_directories(brenvo_${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
        target_link_libraries(brenvo_${name} INTERFACE brenvo_juce ${arg_DEPENDS})
        return()
    endif()
    add_library(brenvo_${name} STATIC ${sources})
    target_include_directories(brenvo_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(brenvo_${name} PUBLIC brenvo_juce ${arg_DEPENDS})
    target_compile_options(brenvo_${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    target_precompile_headers(brenvo_${name} PRIVATE ${BRENVO_PCH_${arg_PCH}})
endfunction()

# brenvo_test(NAME DIR [PCH SET] [EXCLUDE SUBDIR] LIBS...): one GoogleTest binary made of every
# test source in tests/DIR, leaving out tests/SUBDIR (a binary of its own).
function(brenvo_test name dir)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "PCH;EXCLUDE" "")
    set(libs ${arg_UNPARSED_ARGUMENTS})
    if(NOT arg_PCH)
        set(arg_PCH CORE)
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    if(arg_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${arg_EXCLUDE}/")
    endif()
    if(NOT sources)
        return()
    endif()
    add_executable(test_${name} ${sources} "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp")
    target_include_directories(test_${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(test_${name} PRIVATE ${libs} GTest::gtest GTest::gmock brenvo_testsupport)
    target_compile_options(test_${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    # Test code needs no heavy optimisation (the libraries under test keep theirs): -O1 compiles
    # it about a quarter faster.
    target_compile_options(test_${name} PRIVATE -O1)
    target_precompile_headers(test_${name} PRIVATE ${BRENVO_PCH_${arg_PCH}} <gtest/gtest.h>)
    gtest_discover_tests(test_${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "BRENVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
