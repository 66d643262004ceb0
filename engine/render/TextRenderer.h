// Draws labels with SDL2_ttf: fonts per pixel size, rich-text runs, outline from the font material.
#pragma once

#include "engine/render/Affine.h"
#include "engine/render/DrawCall.h"
#include "engine/render/Label.h"
#include "engine/render/RenderWork.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace kd {

/// Renders label text into an SDL renderer; text textures are kept while they are drawn every frame.
class TextRenderer {
public:
    /// Starts SDL_ttf; throws std::runtime_error when it cannot.
    explicit TextRenderer(SDL_Renderer* renderer);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    /// Draws `label`'s text. `pixelsPerSize` converts font size units to screen pixels; `box` is the text box
    /// in a y-up space whose map to screen pixels is `toScreen` (a world label passes an empty box at its
    /// position). Alignment places the text inside the box. Throws std::runtime_error for a bad font file.
    /// With `shrink` below 1 the text is laid out and drawn from the textures of `pixelsPerSize`, scaled down
    /// by it on the screen: a label popping in then makes no text or font per frame (only while
    /// drawShrunkFromRestSize() is on does the renderer ask for it).
    void draw(const Label& label, float pixelsPerSize, const Rect& box, const Affine& toScreen,
              float shrink = 1.0f);
    /// Opens the fonts and makes the text textures draw() would for `label` at `pixelsPerSize`, drawing
    /// nothing: a label about to show then only draws. Throws as draw() does.
    void prepare(const Label& label, float pixelsPerSize);
    /// The size in screen pixels the label's text takes at `pixelsPerSize` (for layout and tests).
    Vec2 measure(const Label& label, float pixelsPerSize);
    /// Frees text textures and fonts not used since the last call (once per drawn frame), or, with
    /// keepIdle(), those not used for that many calls.
    void trim();
    /// Keeps fonts and text textures for `frames` trims after their last use, where opening a font again (the
    /// whole font file parsed) and laying out a text are slow (the browser): a window shown again, or a size
    /// met again, finds them. At most kIdleFonts fonts and kIdleTextPixels pixels of text stay idle, the
    /// longest idle going first. 0 (the default) frees them the first trim they are unused.
    void keepIdle(int frames) { _keepIdleFrames = frames; }
    /// Reads each font file once and opens every size of it from that copy in memory, where reading a file
    /// piece by piece is slow (the browser, whose file system is script: FreeType reads a font in many
    /// small pieces). The same faces and glyphs either way.
    void fontFilesInMemory(bool on) { _fontFilesInMemory = on; }
    /// Draws a label scaled below its rest size (popping in or out) from its rest-size text, scaled down,
    /// where making a text and a font for every size of the animation is slow (the browser). At rest it is
    /// drawn from the exact text as ever.
    void drawShrunkFromRestSize(bool on) { _shrunkFromRestSize = on; }
    bool drawsShrunkFromRestSize() const { return _shrunkFromRestSize; }
    /// Font files read so far (once each in memory; for tests).
    std::size_t fontFilesRead() const { return _fontFilesRead; }
    static constexpr std::size_t kIdleFonts = 48;
    static constexpr std::size_t kIdleTextPixels = std::size_t{4} << 20;
    /// Appends every drawing call to `calls` from now on (nullptr stops it).
    void recordDrawCalls(std::vector<DrawCall>* calls) { _calls = calls; }
    /// While on, draw() only records its calls (textures are still made).
    void collectOnly(bool on) { _target = on ? nullptr : _renderer; }
    /// Frees every text texture; each is made again at its next use, as at the start. Fonts stay open (they
    /// are not the GPU's). For a renderer whose GPU lost its textures (the page's WebGL context).
    void dropTextures();
    /// Text textures held (for tests).
    std::size_t texturesHeld() const { return _texts.size(); }
    /// Makes the text textures with `renderer` from now on, and draws with it unless collecting (a renderer
    /// made again, after dropTextures()).
    void useRenderer(SDL_Renderer* renderer) {
        if (_target == _renderer) _target = renderer;
        _renderer = renderer;
    }
    /// Text textures made so far (a new one may reuse a freed one's address).
    std::uint64_t texturesMade() const { return _made; }
    /// Texts and fonts made so far and the time they took (rasters stay zero here).
    const RenderWork& work() const { return _work; }

private:
    struct Font {
        TTF_Font* font = nullptr;
        bool used = true;
        int idleFrames = 0; // trims since it was last used
    };
    struct Text {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        bool used = true;
        int idleFrames = 0;
    };
    TTF_Font* font(const std::string& path, int pixelSize, int outline);
    Text& text(const std::string& fontPath, const std::string& text, int pixelSize, int outline);

    SDL_Renderer* _renderer;
    SDL_Renderer* _target = _renderer; // where draw() draws; none while collecting
    std::uint64_t _made = 0;
    int _keepIdleFrames = 0;
    bool _fontFilesInMemory = false;
    bool _shrunkFromRestSize = false;
    std::size_t _fontFilesRead = 0;
    std::map<std::string, std::vector<char>> _fontFiles; // resolved path -> its bytes (in memory only)
    RenderWork _work;
    std::vector<DrawCall>* _calls = nullptr;
    std::map<std::tuple<std::string, int, int>, Font> _fonts;              // (path, size, outline)
    std::map<std::tuple<std::string, std::string, int, int>, Text> _texts; // (font, text, size, outline)
};

} // namespace kd
