// The page's side of BrowserArt.cpp: every SVG of the asset folder as an image element, loaded from the
// page's file system while the logo plays, drawn into a canvas at the size a raster is asked for and handed
// from there to the bound WebGL texture.
mergeInto(LibraryManager.library, {
  // images: path -> { image, ready }; queue: paths listed to load later, in order; the canvas holds the
  // last raster drawn.
  $kdArt: { images: {}, queue: [], canvas: null, context: null, width: 0, height: 0 },

  // Every SVG file under `dir`, depth first in the file system's order.
  $kdArtFiles: function(dir) {
    var found = [];
    var walk = function(at) {
      FS.readdir(at).forEach(function(name) {
        if (name === "." || name === "..") return;
        var path = at + "/" + name;
        if (FS.isDir(FS.stat(path).mode)) walk(path);
        else if (/\.svg$/i.test(name)) found.push(path);
      });
    };
    walk(dir);
    return found;
  },

  $kdArtLoad__deps: ["$kdArt"],
  $kdArtLoad: function(path) {
    var started = performance.now();
    var entry = { image: new Image(), ready: false };
    kdArt.images[path] = entry;
    var url = URL.createObjectURL(new Blob([FS.readFile(path)], { type: "image/svg+xml" }));
    entry.image.decoding = "async";
    entry.image.src = url;
    // For the load bench: when each image was asked for and ready, and the main thread's time asking.
    var figure = { path: path, at: Math.round(started), readyAt: null, askMs: 0 };
    (Module.kdArtLoads || (Module.kdArtLoads = [])).push(figure);
    entry.image.decode().then(function() {
      entry.ready = true;
      figure.readyAt = Math.round(performance.now());
    }, function() { URL.revokeObjectURL(url); });
    figure.askMs = performance.now() - started;
  },

  kd_web_art_prepare__deps: ["$kdArt", "$kdArtLoad"],
  kd_web_art_prepare: function(folder) {
    var walk = function(dir) {
      FS.readdir(dir).forEach(function(name) {
        if (name === "." || name === "..") return;
        var path = dir + "/" + name;
        if (FS.isDir(FS.stat(path).mode)) walk(path);
        else if (/\.svg$/i.test(name) && !(path in kdArt.images)) kdArtLoad(path);
      });
    };
    try {
      walk(UTF8ToString(folder));
    } catch (e) {
      console.warn("kestrin-dash: the browser's art is not loaded (" + e + "); the game rasterises it");
    }
  },

  // Lists the SVG files under `folder` to load later, the files named in `first` (one a line, relative to
  // the folder) at the head in their order; nothing is read yet.
  kd_web_art_queue__deps: ["$kdArt", "$kdArtFiles"],
  kd_web_art_queue: function(folder, first) {
    var root = UTF8ToString(folder).replace(/\/+$/, "");
    try {
      var files = kdArtFiles(root);
      var known = {};
      files.forEach(function(path) { known[path] = true; });
      var listed = {};
      kdArt.queue.forEach(function(path) { listed[path] = true; });
      var head = [];
      UTF8ToString(first).split("\n").forEach(function(name) {
        var path = root + "/" + name;
        if (name && known[path] && !listed[path] && !(path in kdArt.images)) {
          head.push(path);
          listed[path] = true;
        }
      });
      var rest = files.filter(function(path) { return !listed[path] && !(path in kdArt.images); });
      kdArt.queue = head.concat(kdArt.queue, rest);
    } catch (e) {
      console.warn("kestrin-dash: the browser's art is not loaded (" + e + "); the game rasterises it");
    }
  },

  // Starts loading queued files until `budgetMs` have passed or `most` were started (one at least);
  // answers how many are left in the queue.
  kd_web_art_load_queued__deps: ["$kdArt", "$kdArtLoadSome"],
  kd_web_art_load_queued: function(budgetMs, most) {
    kdArtLoadSome(budgetMs, most);
    return kdArt.queue.length;
  },

  $kdArtLoadSome__deps: ["$kdArt", "$kdArtLoad"],
  $kdArtLoadSome: function(budgetMs, most) {
    var started = performance.now();
    var count = 0;
    while (kdArt.queue.length && count < most && (count === 0 || performance.now() - started < budgetMs)) {
      var path = kdArt.queue.shift();
      if (path in kdArt.images) continue;
      try {
        kdArtLoad(path);
      } catch (e) {
        console.warn("kestrin-dash: the browser cannot load " + path + " (" + e + "); the game rasterises it");
      }
      count++;
    }
    if (!kdArt.queue.length && !kdArt.marked) {
      kdArt.marked = true;
      try { performance.mark("kd:art"); } catch (e) {}
    }
  },

  // Loads the queued files in the page's idle time too: in each idle period as many as it has room for.
  kd_web_art_load_when_idle__deps: ["$kdArt", "$kdArtLoadSome"],
  kd_web_art_load_when_idle: function() {
    if (kdArt.idleLoading || !self.requestIdleCallback) return;
    kdArt.idleLoading = true;
    var slice = function(deadline) {
      var room = deadline.timeRemaining() - 3;
      if (room > 0) kdArtLoadSome(room, 1000);
      if (kdArt.queue.length) self.requestIdleCallback(slice);
      else kdArt.idleLoading = false;
    };
    self.requestIdleCallback(slice);
  },

  // Draws the image of `path` into the canvas (width x height pixels, the image drawn drawWidth x drawHeight
  // from the top left): 1 when drawn; 0 when the image is not loaded (yet) or cannot be drawn.
  kd_web_art_draw__deps: ["$kdArt"],
  kd_web_art_draw: function(path, drawWidth, drawHeight, width, height) {
    var name = UTF8ToString(path);
    var entry = kdArt.images[name];
    if (!entry || !entry.ready) return 0;
    try {
      if (!kdArt.canvas) {
        kdArt.canvas = document.createElement("canvas");
        // A canvas of the GPU where there is one: the raster and its copy into the texture stay there.
        kdArt.context = kdArt.canvas.getContext("2d");
      }
      var canvas = kdArt.canvas;
      var context = kdArt.context;
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      } else {
        context.clearRect(0, 0, width, height);
      }
      var started = performance.now();
      context.drawImage(entry.image, 0, 0, drawWidth, drawHeight);
      kdArt.last = { path: name, width: width, height: height, at: Math.round(started), drawMs: performance.now() - started };
      return 1;
    } catch (e) {
      entry.ready = false;
      console.warn("kestrin-dash: the browser cannot draw " + name + " (" + e + "); the game rasterises it");
      return 0;
    }
  },

  // The canvas into the texture bound now (of the canvas's size).
  kd_web_art_upload__deps: ["$kdArt", "$kdArtFigure", "$GL"],
  kd_web_art_upload: function() {
    var started = performance.now();
    GLctx.texImage2D(GLctx.TEXTURE_2D, 0, GLctx.RGBA, GLctx.RGBA, GLctx.UNSIGNED_BYTE, kdArt.canvas);
    kdArtFigure(performance.now() - started);
  },

  // The canvas's pixels (RGBA, not premultiplied) into the wasm's memory at `pixels`.
  kd_web_art_read__deps: ["$kdArt", "$kdArtFigure"],
  kd_web_art_read: function(pixels) {
    var started = performance.now();
    HEAPU8.set(kdArt.context.getImageData(0, 0, kdArt.canvas.width, kdArt.canvas.height).data, pixels);
    kdArtFigure(performance.now() - started);
  },

  // Each raster with what it took, for the frame bench (the last 200).
  $kdArtFigure__deps: ["$kdArt"],
  $kdArtFigure: function(uploadMs) {
    var rasters = Module.kdArtRasters || (Module.kdArtRasters = []);
    rasters.push(Object.assign({ uploadMs: uploadMs }, kdArt.last));
    if (rasters.length > 200) rasters.shift();
  },
});
