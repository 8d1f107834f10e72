// The ./brenvo entry script, run from a copy with cmake and dpkg-query replaced by recorders.
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

namespace
{
// The parent folder is created first, as the write would fail without it. The explicit "\n"
// matters because JUCE writes "\r\n" by default, and a carriage return after "#!/bin/sh" would
// keep the script from starting.
void writeProgram (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text, false, false, "\n");
    file.setExecutePermission (true);
}
} // namespace

TEST (EntryScript, RunBuildsOnlyTheProgram)
{
    const auto script = brenvo::test::sourceDir().getChildFile ("brenvo");
    ASSERT_TRUE (script.existsAsFile());

    const auto root = brenvo::test::freshFolder ("entry");
    const auto copy = root.getChildFile ("brenvo");
    ASSERT_TRUE (script.copyFileTo (copy));
    copy.setExecutePermission (true);
    // A one-line package list is all the copied script finds here.
    writeProgram (root.getChildFile ("tools/packages.txt"), "bash\n");

    // The fake cmake logs its arguments; its build step leaves a program that says it started.
    const auto bin = root.getChildFile ("fakebin");
    // The fake appends to this log, so the lines of several cmake calls stay apart and can be
    // counted.
    const auto log = root.getChildFile ("cmake.log");
    writeProgram (bin.getChildFile ("cmake"),
                  "#!/bin/sh\n"
                  "echo \"$*\" >> '" + log.getFullPathName() + "'\n"
                  "if [ \"$1\" = --build ]; then\n"
                  "  mkdir -p \"$2/src/app\" && printf '#!/bin/sh\\necho started\\n' > \"$2/src/app/Brenvo\" && chmod +x \"$2/src/app/Brenvo\"\n"
                  "fi\n");
    // Drops its first two arguments and prints "ii" before each remaining name, so every package
    // asked about looks installed.
    writeProgram (bin.getChildFile ("dpkg-query"), "#!/bin/sh\nshift 2\nfor p; do echo \"ii $p\"; done\n");

    // The fakes come first and shadow the real tools, while bash, mkdir and chmod are still found
    // behind them.
    const auto path = bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    const auto result = brenvo::test::runTool ({ "env", "PATH=" + path, "bash", copy.getFullPathName(), "run" }, 60000);
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("started")) << result.output;

    juce::StringArray builds;
    for (auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
        if (line.startsWith ("--build"))
            builds.add (line);
    // One build call, with nothing after its target, means no second target was built.
    ASSERT_EQ (builds.size(), 1) << log.loadFileAsString();
    EXPECT_TRUE (builds[0].endsWith ("--target Brenvo")) << builds[0];
}
