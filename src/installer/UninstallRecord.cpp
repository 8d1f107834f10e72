#include "installer/UninstallRecord.h"

#include "installer/SetupPaths.h"
#include "installer/StagedFiles.h"
#include "platform/GuardedReader.h"
#include "platform/JsonText.h"
#include "platform/ProductInfo.h"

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
    r.uninstallString = "\"" + uninstallerFileIn (folder).getFullPathName() + "\" " + uninstallArgument;
    return r;
}

bool readUninstallRecord (const juce::File& file, UninstallRecord& record)
{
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
    return toJsonText (juce::var (object.release()), LineEnd::lf);
}

bool writeUninstallRecord (const juce::File& file, const UninstallRecord& record, juce::String& error)
{
    return replaceFile (file, uninstallRecordText (record), 0644, error);
}
} // namespace brenvo::installer
