#include "app/UpdateDownload.h"

#include "platform/HttpsGet.h"

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

using brenvo::platform::HttpsFailure;
} // namespace

UpdateDownload::UpdateDownload (const brenvo::update::Info& offer)
    : juce::Thread (juce::String::fromUTF8 ("Brenvo stahování aktualizace")), info (offer), file (brenvo::update::installerFileFor (offer.version))
{
}

UpdateDownload::~UpdateDownload()
{
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

juce::String UpdateDownload::getError() const
{
    const juce::ScopedLock sl (errorLock);
    return error;
}

void UpdateDownload::fail (const juce::String& text)
{
    {
        const juce::ScopedLock sl (errorLock);
        error = text;
    }
    file.deleteFile();
    failed.store (true);
    finished.store (true);
}

void UpdateDownload::run()
{
    if (file == juce::File() || ! file.getParentDirectory().isDirectory())
    {
        fail (cz ("Nepodařilo se uložit soubor do dočasné složky."));
        return;
    }

    file.deleteFile();
    auto out = std::make_unique<juce::FileOutputStream> (file, 16384);
    if (! out->openedOk())
    {
        out.reset();
        fail (cz ("Nepodařilo se uložit soubor do dočasné složky."));
        return;
    }

    auto request = brenvo::update::downloadRequest (info, brenvo::update::checkAddress());
    request.caFile = caFile;
    request.stallTimeoutMs = stallTimeoutMs;

    const auto result = brenvo::platform::httpsGet (
        request, [&out] (const void* data, size_t size) { return out->write (data, size); },
        [this] { return threadShouldExit(); }, &received);

    const bool flushed = [&out] { out->flush(); return out->getStatus().wasOk(); }();
    out.reset();

    switch (result.failure)
    {
        case HttpsFailure::none: break;
        case HttpsFailure::cancelled:
            file.deleteFile();
            finished.store (true);
            return;
        case HttpsFailure::write:
            fail (cz ("Nepodařilo se zapsat stažený soubor (je na disku místo?)."));
            return;
        case HttpsFailure::tooLarge:
            fail (cz ("Stažený soubor je neúplný. Zkus to znovu."));
            return;
        case HttpsFailure::cut:
        case HttpsFailure::stalled:
            fail (cz ("Stahování se přerušilo."));
            return;
        case HttpsFailure::connect:
        case HttpsFailure::scheme:
        case HttpsFailure::redirects:
        case HttpsFailure::status:
            fail (cz ("Nepodařilo se spojit s webem. Zkontroluj připojení k internetu."));
            return;
    }

    if (! flushed)
    {
        fail (cz ("Nepodařilo se zapsat stažený soubor (je na disku místo?)."));
        return;
    }
    if (info.size > 0 && received.load() != info.size)
    {
        fail (cz ("Stažený soubor je neúplný. Zkus to znovu."));
        return;
    }
    // An unreadable file gives no digest at all, so it can never pass as one of zeros.
    const auto digest = brenvo::update::fileDigest (file);
    if (digest.isEmpty() || digest != info.sha256)
    {
        fail (cz ("Stažený soubor nesedí s kontrolním součtem, takže ho program nespustil."));
        return;
    }
    verified.store (true);
    finished.store (true);
}
