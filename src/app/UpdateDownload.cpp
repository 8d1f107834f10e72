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
    juce::File file, part;
    brenvo::platform::HttpsRequest request;
};

using Outcome = UpdateDownload::Outcome;

void fail (Outcome& outcome, const juce::File& part, const juce::String& text)
{
    {
        const juce::ScopedLock sl (outcome.errorLock);
        outcome.error = text;
    }
    part.deleteFile();
    outcome.failed.store (true);
    outcome.finished.store (true);
}

void download (const Job& job, Outcome& outcome, const std::function<bool()>& shouldStop)
{
    auto stopped = [&] {
        job.part.deleteFile();
        outcome.finished.store (true);
    };

    if (job.file == juce::File() || ! job.part.getParentDirectory().isDirectory())
        return fail (outcome, job.part, cz ("Nepodařilo se uložit soubor do dočasné složky."));

    // The stream writes into whatever the name leads to: only a regular file or nothing is taken.
    for (const auto& name : { job.part, job.file })
        if (juce::String leftAlone; ! brenvo::mayReplace (name, leftAlone))
        {
            brenvo::markLeftAloneTold (name); // the download says it
            return fail (outcome, {}, leftAlone);
        }
    auto out = std::make_unique<juce::FileOutputStream> (job.part, 16384);
    if (! out->openedOk())
    {
        out.reset();
        return fail (outcome, job.part, cz ("Nepodařilo se uložit soubor do dočasné složky."));
    }

    const auto result = brenvo::platform::httpsGet (
        job.request, [&out] (const void* data, size_t size) { return out->write (data, size); }, shouldStop, &outcome.received);

    const bool flushed = [&out] { out->flush(); return out->getStatus().wasOk(); }();
    out.reset();

    const auto couldNotWrite = cz ("Nepodařilo se zapsat stažený soubor (je na disku místo?).");
    const auto incomplete = cz ("Stažený soubor je neúplný. Zkus to znovu.");
    switch (result.failure)
    {
        case HttpsFailure::none: break;
        case HttpsFailure::cancelled: return stopped();
        case HttpsFailure::write: return fail (outcome, job.part, couldNotWrite);
        case HttpsFailure::tooLarge: return fail (outcome, job.part, incomplete);
        case HttpsFailure::cut:
        case HttpsFailure::stalled: return fail (outcome, job.part, cz ("Stahování se přerušilo."));
        case HttpsFailure::connect:
        case HttpsFailure::scheme:
        case HttpsFailure::redirects:
        case HttpsFailure::status:
            return fail (outcome, job.part, cz ("Nepodařilo se spojit s webem. Zkontroluj připojení k internetu."));
    }

    if (! flushed)
        return fail (outcome, job.part, couldNotWrite);
    if (job.info.size > 0 && outcome.received.load() != job.info.size)
        return fail (outcome, job.part, incomplete);
    // An unreadable file gives no digest at all, so it can never pass as one of zeros.
    const auto digest = brenvo::update::fileDigest (job.part, shouldStop);
    if (shouldStop())
        return stopped();
    if (digest.isEmpty() || digest != job.info.sha256)
        return fail (outcome, job.part, cz ("Stažený soubor nesedí s kontrolním součtem, takže ho program nespustil."));
    if (! job.part.moveFileTo (job.file))
        return fail (outcome, job.part, cz ("Nepodařilo se uložit soubor do dočasné složky."));
    outcome.verified.store (true);
    outcome.finished.store (true);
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
    // A name of this run's own beside the installer's.
    job.part = file == juce::File() ? juce::File()
                                    : file.getSiblingFile (file.getFileName() + ".part-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    job.request = brenvo::update::downloadRequest (info, brenvo::update::checkAddress());
    job.request.caFile = caFile;
    job.request.stallTimeoutMs = stallTimeoutMs;
    file.deleteFile(); // an earlier run's installer, which this run replaces
    thread.start ([job, state = outcome] (const auto& stop) { download (job, *state, [&stop] { return stop->load(); }); });
}
