#include "app/UpdateDownload.h"

#include "platform/AtomicFile.h"
#include "platform/HttpsGet.h"

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

using brenvo::platform::HttpsFailure;

struct Job
{
    brenvo::update::Info info;
    juce::File file;
    brenvo::platform::HttpsRequest request;
};

using Outcome = UpdateDownload::Outcome;

// The transfer goes into a temporary of the installer's own, named as every temporary of the
// program is (with this process's id), so that a run killed meanwhile leaves nothing for good.
// Whatever does not end verified takes the temporary with it before the outcome is told.
void download (const Job& job, Outcome& outcome, const std::function<bool()>& shouldStop)
{
    std::unique_ptr<brenvo::ReplacementFile> part;
    const auto end = [&] (const juce::String& error, bool verified) {
        part.reset();
        if (error.isNotEmpty())
        {
            {
                const juce::ScopedLock sl (outcome.errorLock);
                outcome.error = error;
            }
            outcome.failed.store (true);
        }
        outcome.verified.store (verified);
        outcome.finished.store (true);
    };

    const auto cannotSave = cz ("Nepodařilo se uložit soubor do dočasné složky.");
    if (job.file == juce::File() || ! job.file.getParentDirectory().isDirectory())
        return end (cannotSave, false);
    // Only a regular file or nothing is replaced by the download.
    if (juce::String leftAlone; ! brenvo::mayReplace (job.file, leftAlone))
    {
        brenvo::markLeftAloneTold (job.file); // the download says it
        return end (leftAlone, false);
    }
    part = std::make_unique<brenvo::ReplacementFile> (job.file);
    // The file system's own reason, where it gave one, in place of the guess.
    const auto because = [&part] (const juce::String& sentence) {
        const auto reason = part->getProblem();
        return reason.isEmpty() ? sentence : sentence.upToFirstOccurrenceOf (" (", false, false).trimCharactersAtEnd (".") + ": " + reason;
    };
    if (! part->isOpen())
        return end (because (cannotSave), false);

    const auto result = brenvo::platform::httpsGet (
        job.request, [&part] (const void* data, size_t size) { return part->write (data, size); }, shouldStop, &outcome.received);

    const auto couldNotWrite = cz ("Nepodařilo se zapsat stažený soubor (je na disku místo?).");
    const auto incomplete = cz ("Stažený soubor je neúplný. Zkus to znovu.");
    switch (result.failure)
    {
        case HttpsFailure::none: break;
        case HttpsFailure::cancelled: return end ({}, false);
        case HttpsFailure::write: return end (couldNotWrite, false);
        case HttpsFailure::tooLarge: return end (incomplete, false);
        case HttpsFailure::cut:
        case HttpsFailure::stalled: return end (cz ("Stahování se přerušilo."), false);
        case HttpsFailure::connect:
        case HttpsFailure::scheme:
        case HttpsFailure::redirects:
        case HttpsFailure::status:
            return end (cz ("Nepodařilo se spojit s webem. Zkontroluj připojení k internetu."), false);
    }

    // Only the owner may run or change it.
    if (! part->finish (0700))
        return end (because (couldNotWrite), false);
    if (job.info.size > 0 && outcome.received.load() != job.info.size)
        return end (incomplete, false);
    // An unreadable file gives no digest at all, so it can never pass as one of zeros.
    const auto digest = brenvo::update::fileDigest (part->getTemporary(), shouldStop);
    if (shouldStop())
        return end ({}, false);
    if (digest.isEmpty() || digest != job.info.sha256)
        return end (cz ("Stažený soubor nesedí s kontrolním součtem, takže ho program nespustil."), false);
    if (! part->putInPlace())
        return end (because (cannotSave), false);
    end ({}, true);
}
} // namespace

UpdateDownload::UpdateDownload (const brenvo::update::Info& offer)
    : info (offer), file (brenvo::update::installerFileFor (offer.version)),
      thread (juce::String::fromUTF8 ("Brenvo stahování aktualizace"))
{
}

UpdateDownload::~UpdateDownload() { thread.release (brenvo::platform::DetachableThread::stopWaitMs); }

juce::String UpdateDownload::getError() const
{
    const juce::ScopedLock sl (outcome->errorLock);
    return outcome->error;
}

void UpdateDownload::startThread()
{
    Job job;
    job.info = info;
    job.file = file;
    job.request = brenvo::update::downloadRequest (info, brenvo::update::checkAddress());
    job.request.caFile = caFile;
    job.request.stallTimeoutMs = stallTimeoutMs;
    file.deleteFile(); // an earlier run's installer, which this run replaces
    thread.start ([job, state = outcome] (const auto& stop) { download (job, *state, [&stop] { return stop->load(); }); });
}
