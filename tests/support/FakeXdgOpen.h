#pragma once

#include <juce_core/juce_core.h>

namespace brenvo::test
{
// An xdg-open stand-in in `bin` that writes its arguments, one per line, to args.txt beside itself
// and then leaves args.done. It uses shell builtins only: with every core busy, a program the
// stand-in started (dirname, mv) was seen waiting over 30 s for its first slice.
struct FakeXdgOpen
{
    explicit FakeXdgOpen (const juce::File& bin) : args (bin.getChildFile ("args.txt")), done (bin.getChildFile ("args.done"))
    {
        const auto script = bin.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\n"
                                "here=\"${0%/*}\"\n"
                                "printf '%s\\n' \"$@\" > \"$here/args.txt\" && : > \"$here/args.done\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);
    }

    void clear() const
    {
        args.deleteFile();
        done.deleteFile();
    }

    bool ran() const { return done.existsAsFile(); }

    juce::File args, done;
};
} // namespace brenvo::test
