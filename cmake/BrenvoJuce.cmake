# Every JUCE module compiled once into one static library that all targets link.
add_library(brenvo_juce STATIC)

target_link_libraries(brenvo_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_basics
        juce::juce_cryptography
        juce::juce_data_structures
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_opengl
        juce::juce_core
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::BRENVO_CODECS
        PkgConfig::BRENVO_CURL)

target_compile_definitions(brenvo_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_VST=0
        JUCE_PLUGINHOST_LV2=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_ALSA=1
        JUCE_JACK=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_USE_XRANDR=1
        JUCE_USE_XINERAMA=1
        JUCE_USE_XCURSOR=1
        JUCE_MODAL_LOOPS_PERMITTED=0
        $<$<BOOL:${BRENVO_ASSERTIONS}>:JUCE_FORCE_DEBUG=1>
    INTERFACE
        $<TARGET_PROPERTY:brenvo_juce,COMPILE_DEFINITIONS>)

target_include_directories(brenvo_juce
    INTERFACE $<TARGET_PROPERTY:brenvo_juce,INCLUDE_DIRECTORIES>)

set_target_properties(brenvo_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    UNITY_BUILD OFF)

# JUCE's own sources carry many warnings we cannot act on.
target_compile_options(brenvo_juce PRIVATE -w)

# The fuzz build instruments our own code; JUCE itself is compiled plainly and unoptimised there,
# which keeps that second build of it short.
if(BRENVO_FUZZ)
    target_compile_options(brenvo_juce PRIVATE -O0 -g0 -fno-sanitize=all)
endif()
