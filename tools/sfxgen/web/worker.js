// The sound worker's side of kd-sfxgen (put before the generated script): the page names the wasm's
// address as the worker's name and posts the order in which it wants the sounds ({order: [names]}); a new
// order replaces the old one, so a sound the game waits for goes next. Each sound made is posted back as
// {name, bytes, samples, rate, ms} (the WAV file and its samples as 32-bit floats, transferred; the time
// its synthesis took); a failure as {error}.
var kdSfx = { ready: false, busy: false, order: [], made: new Set(), index: new Map() };
var Module = {
  locateFile: function (path) { return path.endsWith(".wasm") && self.name ? self.name : path; },
  onRuntimeInitialized: function () {
    for (var i = 0, n = Module._kd_sfx_count(); i < n; i++) kdSfx.index.set(UTF8ToString(Module._kd_sfx_name(i)), i);
    kdSfx.ready = true;
    kdSfxNext();
  },
  onAbort: function (what) { postMessage({ error: "the sound worker stopped: " + what }); },
  print: function (text) { console.log(text); },
  printErr: function (text) { console.warn(text); },
};

// One sound per task, so that a new order posted meanwhile is seen before the next one.
function kdSfxNext() {
  if (!kdSfx.ready || kdSfx.busy) return;
  var name = kdSfx.order.find(function (n) { return !kdSfx.made.has(n); });
  if (name === undefined) return;
  kdSfx.busy = true;
  setTimeout(function () {
    kdSfx.busy = false;
    kdSfx.made.add(name);
    try {
      var index = kdSfx.index.get(name);
      if (index === undefined) throw new Error("no recipe for the sound '" + name + "'");
      var started = performance.now();
      var size = Module._kd_sfx_render(index);
      var bytes = HEAPU8.slice(Module._kd_sfx_bytes(), Module._kd_sfx_bytes() + size);
      var first = Module._kd_sfx_samples() >> 2;
      var samples = HEAPF32.slice(first, first + Module._kd_sfx_sample_count());
      postMessage({ name: name, bytes: bytes.buffer, samples: samples.buffer, rate: Module._kd_sfx_sample_rate(),
                    ms: performance.now() - started }, [bytes.buffer, samples.buffer]);
    } catch (e) {
      postMessage({ error: "cannot make the sound '" + name + "': " + (e && e.message ? e.message : e) });
    }
    kdSfxNext();
  }, 0);
}

onmessage = function (event) {
  if (Array.isArray(event.data && event.data.order)) {
    kdSfx.order = event.data.order.map(String);
    kdSfxNext();
  }
};
