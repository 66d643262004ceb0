// The page's side of BrowserArt.cpp: every SVG of the asset folder as an image element, loaded from the
// page's file system while the logo plays, drawn into a canvas at the size a raster is asked for and handed
// from there to the bound WebGL texture.
mergeInto(LibraryManager.library, {
  // images: path -> { image, ready }; the canvas holds the last raster drawn.
  $kdArt: { images: {}, canvas: null, context: null, width: 0, height: 0 },

  $kdArtLoad__deps: ["$kdArt"],
  $kdArtLoad: function(path) {
    var entry = { image: new Image(), ready: false };
    kdArt.images[path] = entry;
    var url = URL.createObjectURL(new Blob([FS.readFile(path)], { type: "image/svg+xml" }));
    entry.image.decoding = "async";
    entry.image.src = url;
    entry.image.decode().then(function() { entry.ready = true; }, function() { URL.revokeObjectURL(url); });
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
