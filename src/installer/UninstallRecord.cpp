/*
 * Turns an installation's record into JSON and back, and measures files so that their present
 * state can be compared with the one recorded. recordFor fills the six values, uninstallRecordText
 * writes them with the file list and checks, and readUninstallRecord looks up the same keys, so a
 * key changed in one must change in the other. checkOfStream does the hashing for checkOfFile,
 * which stillMatches uses to measure a file again.
 */
#include "installer/UninstallRecord.h"

#include "installer/SetupPaths.h"
#include "installer/StagedFiles.h"
#include "platform/GuardedReader.h"
#include "platform/JsonText.h"
#include "platform/ProductInfo.h"

#include <juce_cryptography/juce_cryptography.h>

#include <sys/stat.h>

namespace brenvo::installer
{
UninstallRecord recordFor (const juce::File& folder)
{
    UninstallRecord r;
    r.displayName = productName;
    r.displayVersion = productVersion;
    r.publisher = productPublisher;
    r.installLocation = folder.getFullPathName();
    r.displayIcon = programFileIn (folder).getFullPathName();
    // The quotes keep a folder name with spaces in one piece, apart from the argument that
    // follows.
    r.uninstallString = "\"" + uninstallerFileIn (folder).getFullPathName() + "\" " + uninstallArgument;
    return r;
}

FileCheck checkOfStream (juce::InputStream& in, const juce::String& path)
{
    // The stream may already be partly read: digest and size both cover what lies from its present
    // position to its end. Read errors go unnoticed here; checkOfFile looks for them.
    FileCheck check { path, -1, {} };
    const auto start = in.getPosition();
    const juce::SHA256 digest (in);
    check.size = in.getPosition() - start;
    check.sha256 = digest.toHexString().toLowerCase();
    return check;
}

FileCheck checkOfFile (const juce::File& file, const juce::String& path)
{
    struct stat s {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &s) != 0 || ! S_ISREG (s.st_mode))
        return { path, -1, {} };
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return { path, -1, {} };
    juce::BufferedInputStream buffered (in, 1 << 16);
    auto check = checkOfStream (buffered, path);
    // A read error, or a length other than lstat reported, means the digest may not describe the
    // whole file. The size of -1 makes stillMatches refuse such a result.
    if (in.getStatus().failed() || check.size != (juce::int64) s.st_size)
        check.size = -1;
    return check;
}

// The pointer leads into record.checks, so it holds only until that vector changes. With duplicate
// paths the first one wins.
const FileCheck* findCheck (const UninstallRecord& record, const juce::String& path)
{
    for (const auto& check : record.checks)
        if (check.path == path)
            return &check;
    return nullptr;
}

bool stillMatches (const FileCheck& check)
{
    // The length is compared first, which spares hashing a file whose size already differs.
    const auto file = absoluteFile (check.path);
    if (file == juce::File() || check.size < 0 || file.getSize() != check.size)
        return false;
    const auto now = checkOfFile (file, check.path);
    return now.size == check.size && now.sha256 == check.sha256;
}

bool readUninstallRecord (const juce::File& file, UninstallRecord& record)
{
    // A failure returns before the record is touched. After that a missing key simply reads as
    // empty text or an empty list.
    const auto json = readSettingsJson (file);
    auto* object = json.getDynamicObject();
    if (object == nullptr)
        return false;

    auto text = [object] (const char* key) { return object->getProperty (key).toString(); };
    record.displayName = text ("DisplayName");
    record.displayVersion = text ("DisplayVersion");
    record.publisher = text ("Publisher");
    record.installLocation = text ("InstallLocation");
    record.displayIcon = text ("DisplayIcon");
    record.uninstallString = text ("UninstallString");
    record.files.clear();
    if (auto* files = object->getProperty ("Files").getArray())
        for (const auto& f : *files)
            if (f.isString())
                record.files.addIfNotAlreadyThere (f.toString());
    record.checks.clear();
    if (auto* checks = object->getProperty ("Checks").getArray())
        for (const auto& c : *checks)
        {
            const auto& size = c.getProperty ("Size", {});
            const auto digest = c.getProperty ("Sha256", {}).toString();
            // A bad row is dropped alone and its path stays in files, without a check. JUCE's
            // parser gives small numbers as int and larger ones as int64, so both pass; 64 hex
            // digits are the 32 bytes of a SHA-256.
            if (c.getProperty ("Path", {}).isString() && (size.isInt() || size.isInt64()) && digest.length() == 64)
                record.checks.push_back ({ c.getProperty ("Path", {}).toString(), (juce::int64) size, digest });
        }
    return true;
}

juce::String uninstallRecordText (const UninstallRecord& record)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("DisplayName", record.displayName);
    object->setProperty ("DisplayVersion", record.displayVersion);
    object->setProperty ("Publisher", record.publisher);
    object->setProperty ("InstallLocation", record.installLocation);
    object->setProperty ("DisplayIcon", record.displayIcon);
    object->setProperty ("UninstallString", record.uninstallString);
    juce::Array<juce::var> files;
    for (const auto& f : record.files)
        files.add (f);
    object->setProperty ("Files", files);
    juce::Array<juce::var> checks;
    for (const auto& c : record.checks)
    {
        auto row = std::make_unique<juce::DynamicObject>();
        row->setProperty ("Path", c.path);
        row->setProperty ("Size", c.size);
        row->setProperty ("Sha256", c.sha256);
        // The var takes over the released object and frees it by reference count.
        checks.add (juce::var (row.release()));
    }
    object->setProperty ("Checks", checks);
    return toJsonText (juce::var (object.release()), LineEnd::lf);
}

bool writeUninstallRecord (const juce::File& file, const UninstallRecord& record, juce::String& error)
{
    return replaceFile (file, uninstallRecordText (record), 0644, error);
}
} // namespace brenvo::installer
