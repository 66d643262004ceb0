#include "engine/audio/web/WebAudioOutput.h"

#include "engine/audio/DeviceOutput.h"

#include <emscripten.h>

#include <algorithm>

namespace kd {

namespace {

// clang-format off

// Module.kdWebAudio: the context, the loaded buffers, the two music slots, the effect voices and a record of
// every sound started (the last 64 ended ones and all that play), as kd.audio() reports them.
EM_JS(int, kdAudioOpen, (), {
    const Context = self.AudioContext || self.webkitAudioContext;
    if (!Context) return 0;
    if (Module.kdWebAudio) return 1;
    const context = new Context({ latencyHint: "interactive" });
    const EFFECT_VOICES = 14;
    const audio = {
        context: context,
        openedAt: performance.now(), // when the game opened it (after the first frame; the browser test reads it)
        buffers: new Map(),
        slots: [0, 1].map(() => {
            const gain = context.createGain();
            gain.gain.value = 0;
            gain.connect(context.destination);
            return { gain: gain, voice: null };
        }),
        effects: [],
        records: [],
        follow: (name, channel, source, buffer) => {
            const ended = audio.records.filter((r) => r.ended);
            if (ended.length > 64) {
                const drop = new Set(ended.slice(0, ended.length - 64));
                audio.records = audio.records.filter((r) => !drop.has(r));
            }
            const record = { name: name, channel: channel, started: context.currentTime, stoppedAt: null,
                             frameBytes: 2 * buffer.numberOfChannels, rate: buffer.sampleRate,
                             length: 2 * buffer.numberOfChannels * buffer.length, loop: source.loop, ended: false,
                             finished: false };
            audio.records.push(record);
            source.onended = () => {
                record.ended = true;
                if (record.stoppedAt === null) record.finished = true;
            };
            return record;
        },
        stop: (voice) => {
            if (!voice) return;
            if (!voice.record.ended && voice.record.stoppedAt === null) voice.record.stoppedAt = context.currentTime;
            try { voice.source.stop(); } catch (e) { /* never started or already stopped */ }
            voice.source.disconnect();
            if (voice.gain) voice.gain.disconnect();
        },
        effect: (name, volume) => {
            const buffer = audio.buffers.get(name);
            if (!buffer) return;
            audio.effects = audio.effects.filter((v) => !v.record.ended);
            if (audio.effects.length >= EFFECT_VOICES) audio.stop(audio.effects.shift());
            const used = new Set(audio.effects.map((v) => v.channel));
            let channel = 2;
            while (used.has(channel)) channel++;
            const source = context.createBufferSource();
            source.buffer = buffer;
            const gain = context.createGain();
            gain.gain.value = volume;
            source.connect(gain);
            gain.connect(context.destination);
            const voice = { source: source, gain: gain, channel: channel, record: audio.follow(name, channel, source, buffer) };
            audio.effects.push(voice);
            source.start();
        },
        music: (slot, name, loop) => {
            const buffer = audio.buffers.get(name);
            if (!buffer) return;
            const at = audio.slots[slot];
            audio.stop(at.voice);
            at.gain.gain.value = 0;
            const source = context.createBufferSource();
            source.buffer = buffer;
            source.loop = loop;
            source.connect(at.gain);
            at.voice = { source: source, gain: null, channel: slot, record: audio.follow(name, slot, source, buffer) };
            source.start();
        },
        stopMusic: (slot) => {
            const at = audio.slots[slot];
            audio.stop(at.voice);
            at.voice = null;
        },
        // Samples of `name` made elsewhere (the page's sound worker, mono floats at `rate`), taken by the next
        // load of that name instead of decoding its file again on the main thread.
        prepared: new Map(),
        prepare: (name, rate, samples) => { audio.prepared.set(name, { rate: rate, samples: samples }); },
        replace: (name, buffer) => {
            // A sound made again replaces the old one; whatever still plays the old one stops.
            const old = audio.buffers.get(name);
            if (old) {
                audio.effects.filter((v) => v.source.buffer === old).forEach(audio.stop);
                audio.slots.forEach((s) => { if (s.voice && s.voice.source.buffer === old) { audio.stop(s.voice); s.voice = null; } });
            }
            audio.buffers.set(name, buffer);
        },
        // Takes a 16-bit PCM WAV file of the page's file system as an AudioBuffer (or the samples prepared for
        // it); false when it is not one.
        load: (name, path) => {
            const ready = audio.prepared.get(name);
            if (ready) {
                audio.prepared.delete(name);
                if (ready.samples.length > 0 && ready.rate >= 3000) {
                    const buffer = context.createBuffer(1, ready.samples.length, ready.rate);
                    buffer.copyToChannel(ready.samples, 0);
                    audio.replace(name, buffer);
                    return true;
                }
            }
            let bytes;
            try { bytes = FS.readFile(path); } catch (e) { return false; }
            const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
            const tag = (at) => String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
            if (bytes.length < 12 || tag(0) !== "RIFF" || tag(8) !== "WAVE") return false;
            let format = null;
            let at = 12;
            while (at + 8 <= bytes.length) {
                const size = view.getUint32(at + 4, true);
                const body = at + 8;
                if (body + size > bytes.length) return false;
                if (tag(at) === "fmt " && size >= 16) {
                    format = { code: view.getUint16(body, true), channels: view.getUint16(body + 2, true),
                               rate: view.getUint32(body + 4, true), bits: view.getUint16(body + 14, true) };
                } else if (tag(at) === "data") {
                    if (!format || format.code !== 1 || format.bits !== 16 || format.channels < 1) return false;
                    const frames = Math.floor(size / (2 * format.channels));
                    if (frames < 1 || format.rate < 3000) return false;
                    const buffer = context.createBuffer(format.channels, frames, format.rate);
                    const samples = new Int16Array(bytes.buffer.slice(bytes.byteOffset + body, bytes.byteOffset + body + frames * 2 * format.channels));
                    for (let c = 0; c < format.channels; c++) {
                        const out = buffer.getChannelData(c);
                        for (let i = 0; i < frames; i++) out[i] = samples[i * format.channels + c] / 32768;
                    }
                    audio.replace(name, buffer);
                    return true;
                }
                at = body + size + (size & 1);
            }
            return false;
        },
        // What kd.audio() reports: the context's state and every followed sound, with the bytes (16-bit
        // frames) of it the context has played so far.
        state: () => ({
            context: context.state,
            sounds: audio.records.map((r) => {
                let mixed = r.finished && !r.loop ? r.length
                    : Math.floor(Math.max(0, (r.stoppedAt === null ? context.currentTime : r.stoppedAt) - r.started) * r.rate) * r.frameBytes;
                if (!r.loop) mixed = Math.min(mixed, r.length);
                return { name: r.name, channel: r.channel, mixed: mixed, length: r.length, ended: r.ended };
            }),
        }),
        close: () => {
            audio.effects.forEach(audio.stop);
            audio.slots.forEach((s) => audio.stop(s.voice));
            context.close().catch(() => {});
            if (Module.kdWebAudio === audio) Module.kdWebAudio = null;
        },
    };
    // Browsers start audio only after a gesture: the first tap or key resumes the context (never while the
    // tab is hidden: the page suspends it then and resumes it when the tab shows again).
    const resume = () => {
        if (context.state === "suspended" && document.visibilityState === "visible" && Module.kdWebAudio === audio)
            context.resume().catch(() => {});
    };
    for (const type of ["pointerdown", "touchend", "mousedown", "keydown"])
        document.addEventListener(type, resume, { capture: true, passive: true });
    Module.kdWebAudio = audio;
    return 1;
});

EM_JS(int, kdAudioAvailable, (), {
    return (self.AudioContext || self.webkitAudioContext) ? 1 : 0;
});
EM_JS(int, kdAudioIsOpen, (), {
    return Module.kdWebAudio ? 1 : 0;
});
EM_JS(int, kdAudioLoad, (const char* name, const char* path), {
    return Module.kdWebAudio && Module.kdWebAudio.load(UTF8ToString(name), UTF8ToString(path)) ? 1 : 0;
});
EM_JS(void, kdAudioEffect, (const char* name, float volume), {
    if (Module.kdWebAudio) Module.kdWebAudio.effect(UTF8ToString(name), volume);
});
EM_JS(void, kdAudioMusic, (int slot, const char* name, int loop), {
    if (Module.kdWebAudio) Module.kdWebAudio.music(slot, UTF8ToString(name), !!loop);
});
EM_JS(void, kdAudioStopMusic, (int slot), {
    if (Module.kdWebAudio) Module.kdWebAudio.stopMusic(slot);
});
EM_JS(void, kdAudioGain, (int slot, float gain), {
    if (Module.kdWebAudio) Module.kdWebAudio.slots[slot].gain.gain.value = gain;
});
EM_JS(int, kdAudioHas, (const char* name), {
    return Module.kdWebAudio && Module.kdWebAudio.buffers.has(UTF8ToString(name)) ? 1 : 0;
});
EM_JS(void, kdAudioClose, (), {
    if (Module.kdWebAudio) Module.kdWebAudio.close();
});

// clang-format on

constexpr int MusicSlots = 2;

int CheckedSlot(int slot) {
    if (slot < 0 || slot >= MusicSlots) throw AudioError("audio: no music slot " + std::to_string(slot));
    return slot;
}

float Clamped(float volume) {
    return std::clamp(volume, 0.0f, 1.0f);
}

} // namespace

WebAudioOutput::WebAudioOutput(const std::filesystem::path& folder, const std::set<std::string>& names) {
    if (!kdAudioAvailable()) throw AudioError("audio: this browser has no Web Audio");
    if (names.empty()) return; // the context opens when the page asks or the first sound needs it
    open();
    for (const std::string& name : names) {
        const std::string path = (folder / (name + ".wav")).string();
        if (!kdAudioLoad(name.c_str(), path.c_str())) {
            kdAudioClose();
            throw AudioError("audio: cannot load '" + path + "': not a 16-bit PCM WAV file");
        }
    }
}

WebAudioOutput::~WebAudioOutput() {
    kdAudioClose();
}

void WebAudioOutput::open() {
    if (kdAudioIsOpen()) return;
    if (!kdAudioOpen()) throw AudioError("audio: this browser has no Web Audio");
    // A new context's music slots start silent: the gains the game sets from now on all go through.
    _gains[0] = _gains[1] = 0.0f;
}

void WebAudioOutput::playEffect(const std::string& name, float volume) {
    open();
    if (!kdAudioHas(name.c_str())) throw AudioError("audio: sound '" + name + "' was not loaded");
    kdAudioEffect(name.c_str(), Clamped(volume));
}

void WebAudioOutput::startMusic(int slot, const std::string& name, bool loop) {
    open();
    if (!kdAudioHas(name.c_str())) throw AudioError("audio: sound '" + name + "' was not loaded");
    kdAudioMusic(CheckedSlot(slot), name.c_str(), loop ? 1 : 0);
    _gains[slot] = 0.0f; // a new music starts silent
}

void WebAudioOutput::stopMusic(int slot) {
    CheckedSlot(slot);
    if (kdAudioIsOpen()) kdAudioStopMusic(slot);
}

void WebAudioOutput::setMusicGain(int slot, float gain) {
    const float clamped = Clamped(gain);
    if (_gains[CheckedSlot(slot)] == clamped) return;
    // Without a context nothing plays: the gain goes once it is open (the game sets it every frame).
    if (!kdAudioIsOpen()) return;
    _gains[slot] = clamped;
    kdAudioGain(slot, clamped);
}

void WebAudioOutput::addSound(const std::string& name, const std::string& file) {
    open();
    if (!kdAudioLoad(name.c_str(), file.c_str()))
        throw AudioError("audio: cannot load '" + file + "': not a 16-bit PCM WAV file");
}

void openBrowserAudio() {
    if (!kdAudioIsOpen() && !kdAudioOpen()) throw AudioError("audio: this browser has no Web Audio");
}

std::unique_ptr<AudioOutput> openDeviceOutput(const std::filesystem::path& folder,
                                              const std::set<std::string>& names) {
    return std::make_unique<WebAudioOutput>(folder, names);
}

} // namespace kd
