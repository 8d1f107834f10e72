# Faults seeded in the window's lifecycle, each a piece of src/app/WindowLifecycle.cpp and the
# faulty text put in its place. The build makes one copy of the class per fault (named
# WindowLifecycleFault1, 2, ...) and WindowLifecycleTest runs its rules on every copy: each must
# break one. A piece that is no longer in the class (or is there twice) stops the build, so that
# the table is mended with the class.
#
# tests/CMakeLists.txt includes this file for the list of files; run as a script it writes them:
#   cmake -DSOURCE_DIR=<repository> -DOUT_DIR=<folder> -P WindowLifecycleFaults.cmake

set(lifecycle_fault_count 0)
function(lifecycle_fault what from to)
    math(EXPR n "${lifecycle_fault_count} + 1")
    set(lifecycle_fault_count ${n} PARENT_SCOPE)
    set(lifecycle_fault_${n}_what "${what}" PARENT_SCOPE)
    set(lifecycle_fault_${n}_from "${from}" PARENT_SCOPE)
    set(lifecycle_fault_${n}_to "${to}" PARENT_SCOPE)
endfunction()

lifecycle_fault("Zrušit leaves the quit asking"
    [[        quitEnds();
    return quits;]]
    [[        quit = Quit::asking;
    return quits;]])
lifecycle_fault("a job whose work had ended is stopped anyway"
    [[(job->kind == JobKind::save || job->workEnded || letFinish)]]
    [[(job->kind == JobKind::save || letFinish)]])
lifecycle_fault("a close stops a save"
    [[(job->kind == JobKind::save || job->workEnded || letFinish)]]
    [[(job->workEnded || letFinish)]])
lifecycle_fault("an export is stopped without asking"
    [[return onCard (Step::Do::askOnCard, job->id);]]
    [[return onCard (Step::Do::stopJob, job->id);]])
lifecycle_fault("a handed-over song is taken before the device opened"
    [[if (handedOver == juce::File() || ! deviceOpen || ! slotFree]]
    [[if (handedOver == juce::File() || ! slotFree]])
lifecycle_fault("a handed-over song is taken while the recovery is asked"
    [[! slotFree || isWaiting (StartQuestion::recovery) || ! jobs.empty()]]
    [[! slotFree || ! jobs.empty()]])
lifecycle_fault("only the last of several stop notes is kept"
    [[note = note.isEmpty() ? more : note + "\n" + more;]]
    [[note = more;]])
lifecycle_fault("a stop nobody chose does not make the question come"
    [[addNote (job.stoppedNote, ! job.stopAnswered);]]
    [[addNote (job.stoppedNote, false);]])
lifecycle_fault("a job that starts while a quit waits (an unpacked package opening, the quit's save) is not told of it"
    [[return quit == Quit::waitingForJobs ? tellJob (id) : Step();]]
    [[return {};]])
lifecycle_fault("the question comes over the message a job left"
    [[messageUp = messageUp || messageLeft;]]
    [[messageUp = false;]])
lifecycle_fault("the message read does not continue the quit"
    [[    if (quit != Quit::waitingForMessage)
        return {};
    return onward();]]
    [[    if (quit != Quit::waitingForMessage)
        return {};
    return {};]])
lifecycle_fault("an older question's answer counts"
    [[if (answered != question || quit != Quit::asking)]]
    [[if (quit != Quit::asking)]])
lifecycle_fault("Nechat běžet leaves the quit waiting"
    [[        job->toldOfQuit = false; // a later close asks again
        quitEnds();]]
    [[        job->toldOfQuit = false; // a later close asks again]])
lifecycle_fault("a stop chosen after the work ended stops it anyway"
    [[if (answer == QuitAnswer::finishThenQuit || job->workEnded)]]
    [[if (answer == QuitAnswer::finishThenQuit)]])
lifecycle_fault("a start-up question is asked while a quit is on its way (its save's chooser is up)"
    [[if (! slotFree || ! jobs.empty() || quit != Quit::none || choosersOpen > 0)
        return std::nullopt;]]
    [[if (! slotFree || ! jobs.empty())
        return std::nullopt;]])
lifecycle_fault("the left take is asked before the device opened"
    [[(! deviceOpen || handedOver != juce::File())]]
    [[(handedOver != juce::File())]])
lifecycle_fault("a close during a job does not wait for it"
    [[        quit = Quit::waitingForJobs;
        return tellJob]]
    [[        return tellJob]])

lifecycle_fault("a handed-over song is taken while a job runs"
    [[isWaiting (StartQuestion::recovery) || ! jobs.empty()]]
    [[isWaiting (StartQuestion::recovery)]])
lifecycle_fault("a message once read still holds the quit back"
    [[    messageUp = false;
    if (quit != Quit::waitingForMessage]]
    [[    if (quit != Quit::waitingForMessage]])
lifecycle_fault("after Nechat běžet a later close is no longer asked on the card"
    [[        job->toldOfQuit = false; // a later close asks again
]]
    [[]])
lifecycle_fault("a declined quit's stop note turns up in the next quit's question"
    [[    quit = Quit::none;
    note = {};]]
    [[    quit = Quit::none;]])
lifecycle_fault("a close while a file chooser is up puts the question behind it"
    [[    // The question put into the window now would be hidden behind the chooser.
    if (choosersOpen > 0)]]
    [[    if (false)]])
lifecycle_fault("work confirmed in a chooser after the close is stopped unasked"
    [[if (job->kind == JobKind::asked || job->confirmedAfterClose)]]
    [[if (job->kind == JobKind::asked)]])
lifecycle_fault("the question comes over the question a chooser's answer left"
    [[    messageUp = messageUp || dialogLeft;]]
    [[]])
lifecycle_fault("a job's end asks while a chooser is still up"
    [[    if (choosersOpen > 0)
    {
        quit = Quit::waitingForChooser;
        return {};
    }
    return ask();]]
    [[    return ask();]])
lifecycle_fault("a start-up question is asked while a chooser is up"
    [[|| quit != Quit::none || choosersOpen > 0)
        return std::nullopt;]]
    [[|| quit != Quit::none)
        return std::nullopt;]])
lifecycle_fault("a handed-over song is taken while a chooser is up"
    [[|| quit != Quit::none || choosersOpen > 0)
        return {};]]
    [[|| quit != Quit::none)
        return {};]])

# The list of files the script writes into `dir`.
function(lifecycle_fault_files out dir)
    set(files "${dir}/WindowLifecycleFaults.h")
    foreach(n RANGE 1 ${lifecycle_fault_count})
        list(APPEND files "${dir}/app/WindowLifecycleFault${n}.cpp" "${dir}/app/WindowLifecycleFault${n}.h")
    endforeach()
    set(${out} "${files}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    file(READ "${SOURCE_DIR}/src/app/WindowLifecycle.cpp" source)
    file(READ "${SOURCE_DIR}/src/app/WindowLifecycle.h" header)
    set(list_header "// Written by tests/app/WindowLifecycleFaults.cmake: the copies of the lifecycle with a fault each.\n#pragma once\n\n")
    set(list_macro "#define BRENVO_LIFECYCLE_FAULTS(X)")
    foreach(n RANGE 1 ${lifecycle_fault_count})
        set(from "${lifecycle_fault_${n}_from}")
        string(FIND "${source}" "${from}" first)
        string(FIND "${source}" "${from}" last REVERSE)
        if(first EQUAL -1 OR NOT first EQUAL last)
            message(FATAL_ERROR "Seeded fault ${n} (${lifecycle_fault_${n}_what}): its text is not in WindowLifecycle.cpp exactly once; mend tests/app/WindowLifecycleFaults.cmake.")
        endif()
        string(REPLACE "${from}" "${lifecycle_fault_${n}_to}" faulty "${source}")
        set(name "WindowLifecycleFault${n}")
        string(REPLACE "WindowLifecycle" "${name}" faulty "${faulty}")
        string(REPLACE "WindowLifecycle" "${name}" faulty_header "${header}")
        file(WRITE "${OUT_DIR}/app/${name}.cpp" "${faulty}")
        file(WRITE "${OUT_DIR}/app/${name}.h" "${faulty_header}")
        string(APPEND list_header "#include \"app/${name}.h\"\n")
        string(APPEND list_macro " \\\n    X (${name}, \"${lifecycle_fault_${n}_what}\")")
    endforeach()
    file(WRITE "${OUT_DIR}/WindowLifecycleFaults.h" "${list_header}\n${list_macro}\n")
endif()
