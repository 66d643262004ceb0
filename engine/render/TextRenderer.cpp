#include "engine/render/TextRenderer.h"

#include "engine/render/RichText.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kd {

namespace {

Uint8 channel(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

Color multiply(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

int pixelSizeOf(float fontSize, float pixelsPerSize) {
    return static_cast<int>(std::lround(fontSize * pixelsPerSize));
}

int outlineOf(const FontMaterial& material, int pixelSize) {
    return std::max(0, static_cast<int>(std::lround(material.outlineWidth * static_cast<float>(pixelSize))));
}

} // namespace

TextRenderer::TextRenderer(SDL_Renderer* renderer) : _renderer(renderer) {
    if (TTF_Init() != 0) throw std::runtime_error(std::string("cannot start SDL_ttf: ") + TTF_GetError());
}

TextRenderer::~TextRenderer() {
    dropTextures();
    for (auto& [key, font] : _fonts)
        TTF_CloseFont(font.font);
    TTF_Quit();
}

void TextRenderer::dropTextures() {
    for (auto& [key, text] : _texts)
        SDL_DestroyTexture(text.texture);
    _texts.clear();
}

TTF_Font* TextRenderer::font(const std::string& path, int pixelSize, int outline) {
    const auto key = std::make_tuple(path, pixelSize, outline);
    if (auto it = _fonts.find(key); it != _fonts.end()) {
        it->second.used = true;
        it->second.idleFrames = 0;
        return it->second.font;
    }
    const Uint64 started = SDL_GetPerformanceCounter();
    const std::string file = resolveAssetPath(path);
    TTF_Font* f = nullptr;
    if (_fontFilesInMemory) {
        auto bytes = _fontFiles.find(file);
        if (bytes == _fontFiles.end()) {
            std::ifstream in(file, std::ios::binary);
            if (!in) throw std::runtime_error("cannot open font '" + path + "': cannot read " + file);
            std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ++_fontFilesRead;
            bytes = _fontFiles.emplace(file, std::move(data)).first;
        }
        SDL_RWops* rw = SDL_RWFromConstMem(bytes->second.data(), static_cast<int>(bytes->second.size()));
        if (rw) f = TTF_OpenFontRW(rw, 1, pixelSize); // the font closes the reader; the bytes stay here
    } else {
        f = TTF_OpenFont(file.c_str(), pixelSize);
        ++_fontFilesRead;
    }
    if (!f) throw std::runtime_error("cannot open font '" + path + "': " + TTF_GetError());
    TTF_SetFontOutline(f, outline);
    ++_work.fonts;
    _work.fontMs += millisecondsSince(started);
    _fonts[key] = Font{f, true, 0};
    return f;
}

TextRenderer::Text& TextRenderer::text(const std::string& fontPath, const std::string& content, int pixelSize,
                                       int outline) {
    const auto key = std::make_tuple(fontPath, content, pixelSize, outline);
    if (auto it = _texts.find(key); it != _texts.end()) {
        it->second.used = true;
        it->second.idleFrames = 0;
        return it->second;
    }
    TTF_Font* f = font(fontPath, pixelSize, outline);
    const Uint64 started = SDL_GetPerformanceCounter();
    SDL_Surface* surface = TTF_RenderUTF8_Blended(f, content.c_str(), SDL_Color{255, 255, 255, 255});
    if (!surface) throw std::runtime_error("cannot draw text '" + content + "': " + TTF_GetError());
    SDL_Texture* texture = SDL_CreateTextureFromSurface(_renderer, surface);
    ++_made;
    ++_work.texts;
    _work.textMs += millisecondsSince(started);
    Text entry{texture, surface->w, surface->h, true, 0};
    SDL_FreeSurface(surface);
    if (!texture) throw std::runtime_error(std::string("cannot make a text texture: ") + SDL_GetError());
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return _texts[key] = entry;
}

namespace {

// One run laid out in text space (x right, y down, origin at the block's top left).
struct PlacedRun {
    const TextRun* run;
    int pixelSize;
    float x;
    float y;
    std::size_t line;
};

} // namespace

Vec2 TextRenderer::measure(const Label& label, float pixelsPerSize) {
    float width = 0.0f, height = 0.0f;
    const int baseSize = std::max(1, pixelSizeOf(label.fontSize(), pixelsPerSize));
    for (const TextLine& line : parseRichText(label.text(), label.fontSize())) {
        float lineWidth = 0.0f;
        int skip = line.empty() ? TTF_FontLineSkip(font(label.font(), baseSize, 0)) : 0;
        for (const TextRun& run : line) {
            const int size = pixelSizeOf(run.fontSize, pixelsPerSize);
            if (size < 1) continue;
            TTF_Font* f = font(label.font(), size, 0);
            int w = 0, h = 0;
            TTF_SizeUTF8(f, run.text.c_str(), &w, &h);
            lineWidth += static_cast<float>(w);
            skip = std::max(skip, TTF_FontLineSkip(f));
        }
        width = std::max(width, lineWidth);
        height += static_cast<float>(skip);
    }
    return {width, height};
}

void TextRenderer::prepare(const Label& label, float pixelsPerSize) {
    SDL_Renderer* target = _target;
    std::vector<DrawCall>* calls = _calls;
    _target = nullptr;
    _calls = nullptr;
    try {
        draw(label, pixelsPerSize, Rect{}, Affine{});
    } catch (...) {
        _target = target;
        _calls = calls;
        throw;
    }
    _target = target;
    _calls = calls;
}

void TextRenderer::draw(const Label& label, float pixelsPerSize, const Rect& box, const Affine& toScreen,
                        float shrink) {
    const int baseSize = pixelSizeOf(label.fontSize(), pixelsPerSize);
    if (label.text().empty() || baseSize < 1) return;
    const std::vector<TextLine> lines = parseRichText(label.text(), label.fontSize());

    // Lay the runs out in text space: the runs of a line share its baseline.
    std::vector<PlacedRun> placed;
    std::vector<float> lineWidths;
    float blockWidth = 0.0f, top = 0.0f;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        int ascent = 0;
        int skip = lines[li].empty() ? TTF_FontLineSkip(font(label.font(), baseSize, 0)) : 0;
        float x = 0.0f;
        const std::size_t first = placed.size();
        for (const TextRun& run : lines[li]) {
            const int size = pixelSizeOf(run.fontSize, pixelsPerSize);
            if (size < 1) continue;
            TTF_Font* f = font(label.font(), size, 0);
            ascent = std::max(ascent, TTF_FontAscent(f));
            skip = std::max(skip, TTF_FontLineSkip(f));
            int w = 0, h = 0;
            TTF_SizeUTF8(f, run.text.c_str(), &w, &h);
            placed.push_back({&run, size, x, 0.0f, li});
            x += static_cast<float>(w);
        }
        for (std::size_t i = first; i < placed.size(); ++i) {
            const int runAscent = TTF_FontAscent(font(label.font(), placed[i].pixelSize, 0));
            placed[i].y = top + static_cast<float>(ascent - runAscent);
        }
        lineWidths.push_back(x);
        blockWidth = std::max(blockWidth, x);
        top += static_cast<float>(skip);
    }
    const float blockHeight = top;

    // The anchor point in box space, and the block's top left relative to it in text space.
    Vec2 anchor{box.x, box.y};
    float ox = 0.0f, oy = 0.0f;
    switch (label.alignment) {
    case TextAlign::Left:
        break;
    case TextAlign::Center:
        anchor.x = box.x + box.w * 0.5f;
        ox = -blockWidth * 0.5f;
        break;
    case TextAlign::Right:
        anchor.x = box.x + box.w;
        ox = -blockWidth;
        break;
    }
    switch (label.verticalAlignment) {
    case TextVAlign::Top:
        anchor.y = box.y + box.h;
        break;
    case TextVAlign::Middle:
        anchor.y = box.y + box.h * 0.5f;
        oy = -blockHeight * 0.5f;
        break;
    case TextVAlign::Bottom:
        oy = -blockHeight;
        break;
    }
    auto lineShift = [&](std::size_t line) {
        const float spare = blockWidth - lineWidths[line];
        if (label.alignment == TextAlign::Center) return spare * 0.5f;
        if (label.alignment == TextAlign::Right) return spare;
        return 0.0f;
    };

    const Vec2 origin = toScreen.apply(anchor);
    const float angle = std::atan2(toScreen.b, toScreen.a); // clockwise on screen (y down), radians
    const float cs = std::cos(angle), sn = std::sin(angle);
    const Color fill = multiply(label.color(), label.fontMaterial().fill);
    Color outline = label.fontMaterial().outline;
    outline.a *= label.color().a;

    for (const PlacedRun& p : placed) {
        auto blit = [&](const Text& t, float inset, Color c) {
            if (c.a <= 0.0f) return;
            // The texture's centre in text space, turned about the anchor.
            // Text space is in the pixels of the laid-out size; a shrunk label scales it all down.
            const float tw = static_cast<float>(t.width) * shrink, th = static_cast<float>(t.height) * shrink;
            const float cx = (ox + lineShift(p.line) + p.x - inset) * shrink + tw * 0.5f;
            const float cy = (oy + p.y - inset) * shrink + th * 0.5f;
            const SDL_FPoint centre{origin.x + cx * cs - cy * sn, origin.y + cx * sn + cy * cs};
            const SDL_FRect dst{centre.x - tw * 0.5f, centre.y - th * 0.5f, tw, th};
            DrawCall copy;
            copy.kind = DrawCall::Kind::CopyEx;
            copy.texture = t.texture;
            copy.dest = dst;
            copy.angle = angle * kRadToDeg;
            copy.color = {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
            drawCall(_target, copy, _calls);
        };
        // The outline is drawn first, grown by its width on every side, and the fill on top.
        const int outlinePx = outlineOf(label.fontMaterial(), p.pixelSize);
        if (outlinePx > 0) {
            blit(text(label.font(), p.run->text, p.pixelSize, outlinePx), static_cast<float>(outlinePx),
                 outline);
        }
        blit(text(label.font(), p.run->text, p.pixelSize, 0), 0.0f, fill);
    }
}

namespace {

// Drops what was not used for more than `keepFrames` trims, then, while the idle ones weigh more than
// `budget` (weight() each), the longest idle; `release` frees one.
template <typename Map, typename Weight, typename Release>
void trimIdle(Map& entries, int keepFrames, std::size_t budget, Weight weight, Release release) {
    std::size_t idle = 0;
    for (auto it = entries.begin(); it != entries.end();) {
        auto& entry = it->second;
        if (!entry.used && ++entry.idleFrames > keepFrames) {
            release(entry);
            it = entries.erase(it);
            continue;
        }
        if (!entry.used) idle += weight(entry);
        entry.used = false;
        ++it;
    }
    while (idle > budget) {
        auto longest = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->second.idleFrames > 0 &&
                (longest == entries.end() || it->second.idleFrames > longest->second.idleFrames))
                longest = it;
        }
        if (longest == entries.end()) break;
        idle -= weight(longest->second);
        release(longest->second);
        entries.erase(longest);
    }
}

} // namespace

void TextRenderer::trim() {
    trimIdle(
        _texts, _keepIdleFrames, kIdleTextPixels,
        [](const Text& t) { return static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height); },
        [](Text& t) { SDL_DestroyTexture(t.texture); });
    trimIdle(
        _fonts, _keepIdleFrames, kIdleFonts, [](const Font&) { return std::size_t{1}; },
        [](Font& f) { TTF_CloseFont(f.font); });
}

} // namespace kd
