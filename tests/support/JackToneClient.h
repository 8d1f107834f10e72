/*
 * Loads libjack, opens a client with one output port and fills that port with a sine from JACK's
 * process callback. The constructor stops at the first step that fails, and `ready` turns true
 * only after activation. Check `ready` before calling connectToEngineInputs, which uses the
 * library and the client without testing them.
 */
#pragma once

// A second JACK client that plays a sine into the input ports of the program's JACK device, for
// tests against a running JACK server. libjack is opened at run time, as the framework itself
// does, so the tests need no link to it.

#include <juce_core/juce_core.h>

#include <jack/jack.h>

#include <cmath>
#include <string>
#include <dlfcn.h>

namespace brenvo::test
{
class JackToneClient
{
public:
    JackToneClient (double frequency, float amplitude, const char* clientName = "brenvo-tone") : freq (frequency), amp (amplitude)
    {
        lib = dlopen ("libjack.so.0", RTLD_NOW);
        if (lib == nullptr)
            return;
        auto open = (decltype (&jack_client_open)) dlsym (lib, "jack_client_open");
        auto registerPort = (decltype (&jack_port_register)) dlsym (lib, "jack_port_register");
        auto setProcess = (decltype (&jack_set_process_callback)) dlsym (lib, "jack_set_process_callback");
        auto activate = (decltype (&jack_activate)) dlsym (lib, "jack_activate");
        auto rateOf = (decltype (&jack_get_sample_rate)) dlsym (lib, "jack_get_sample_rate");
        getBuffer = (decltype (getBuffer)) dlsym (lib, "jack_port_get_buffer");
        if (open == nullptr || registerPort == nullptr || setProcess == nullptr || activate == nullptr || getBuffer == nullptr)
            return;

        jack_status_t status {};
        // With JackNoStartServer the open fails when no server runs, instead of launching one.
        client = open (clientName, JackNoStartServer, &status);
        if (client == nullptr)
            return;
        rate = rateOf (client);
        port = registerPort (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        // The callback is set before activation, as JACK requires. The rate and port are stored by
        // then too, because process() reads them from JACK's thread as soon as the client is
        // active.
        setProcess (client, &JackToneClient::process, this);
        ready = port != nullptr && activate (client) == 0;
    }

    ~JackToneClient()
    {
        // The client is closed before the library is unloaded, since its thread and these
        // functions live in libjack.
        if (client != nullptr)
        {
            ((decltype (&jack_deactivate)) dlsym (lib, "jack_deactivate")) (client);
            ((decltype (&jack_client_close)) dlsym (lib, "jack_client_close")) (client);
        }
        if (lib != nullptr)
            dlclose (lib);
    }

    // Connects the tone to input `input` (from 1) of every framework client, or only to those
    // inputs nothing is connected to yet; returns how many took it.
    int connectToEngineInputs (int input = 1, bool onlyUnconnected = false)
    {
        auto getPorts = (decltype (&jack_get_ports)) dlsym (lib, "jack_get_ports");
        auto connect = (decltype (&jack_connect)) dlsym (lib, "jack_connect");
        auto portName = (decltype (&jack_port_name)) dlsym (lib, "jack_port_name");
        auto byName = (decltype (&jack_port_by_name)) dlsym (lib, "jack_port_by_name");
        auto isConnected = (decltype (&jack_port_connected)) dlsym (lib, "jack_port_connected");
        auto release = (decltype (&jack_free)) dlsym (lib, "jack_free");
        // Input 1 gives "^JUCEJack[^:]*:in_1$"; without the closing $ it would match in_10 as
        // well.
        const auto pattern = "^JUCEJack[^:]*:in_" + std::to_string (input) + "$";
        int connected = 0;
        // jack_get_ports returns null when nothing matches, and the count then stays 0.
        if (const char** ports = getPorts (client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput))
        {
            for (int i = 0; ports[i] != nullptr; ++i)
            {
                auto* target = byName (client, ports[i]);
                if (onlyUnconnected && (target == nullptr || isConnected (target) > 0))
                    continue;
                // jack_connect returns 0 only for a new connection, so a port already joined to
                // this tone is not counted.
                connected += connect (client, portName (port), ports[i]) == 0 ? 1 : 0;
            }
            release (ports);
        }
        return connected;
    }

    bool ready = false;

private:
    static int process (jack_nframes_t n, void* arg)
    {
        auto& self = *static_cast<JackToneClient*> (arg);
        auto* out = static_cast<float*> (self.getBuffer (self.port, n));
        for (jack_nframes_t i = 0; i < n; ++i)
        {
            out[i] = self.amp * (float) std::sin (self.phase);
            // At 480 Hz and 48000 samples a second each step is a hundredth of a turn. Wrapping at
            // two pi keeps the phase small, so precision does not fade over a long run, and
            // carrying it between calls joins the blocks without a click.
            self.phase = std::fmod (self.phase + juce::MathConstants<double>::twoPi * self.freq / self.rate, juce::MathConstants<double>::twoPi);
        }
        return 0;
    }

    void* lib = nullptr;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    // Kept as a member because process() needs it for every block; the other functions are looked
    // up where they are used.
    void* (*getBuffer) (jack_port_t*, jack_nframes_t) = nullptr;
    double freq, rate = 48000.0, phase = 0.0;
    float amp;
};
} // namespace brenvo::test
