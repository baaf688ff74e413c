// brakmoor-cli commands over the game's pictures: every procedural sprite written out as a PNG.
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli.h"
#include "engine/command_line.h"
#include "presentation/sprite_recipes.h"

namespace {

// The canvas as a PNG: canvas row 0 is the bottom, a PNG's first row the top.
bool SavePng(const presentation::PixelCanvas& canvas, const std::filesystem::path& file) {
    // Read below as rows of W * 4 bytes with no padding between them.
    const std::vector<std::uint8_t> rgba = canvas.ToRGBA8();
    // RGBA32 means the bytes lie in the order R, G, B, A on any processor, so rows can be copied
    // without conversion.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, canvas.W, canvas.H, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return false;
    const size_t rowBytes = static_cast<size_t>(canvas.W) * 4;
    // The surface may pad its rows, so the target moves by pitch and the source by rowBytes. With
    // H = 3, surface row 0 takes canvas row 2.
    for (int y = 0; y < canvas.H; ++y)
        std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch,
                    rgba.data() + static_cast<size_t>(canvas.H - 1 - y) * rowBytes, rowBytes);
    const bool saved = IMG_SavePNG(surface, file.string().c_str()) == 0;
    SDL_FreeSurface(surface);
    return saved;
}

// Stops at the first sprite that fails and leaves those already written in place. A folder or file
// that cannot be written gives status 1, a missing --out status 2.
int RunSprites(const std::vector<std::string>& args) {
    std::string out;
    engine::CommandLine options("brakmoor-cli sprites",
                                "Writes every sprite of the game as KEY.png into a folder.");
    options.Text("--out", "DIR", "the folder to write to (created when missing)", out);
    if (auto status = options.Parse(args)) return *status;
    if (out.empty()) {
        std::cerr << "sprites: --out DIR is required\n";
        return 2;
    }
    std::error_code error;
    // A folder that already exists is no error, so a second run writes over the files of the
    // first.
    std::filesystem::create_directories(out, error);
    if (error) {
        std::cerr << "sprites: cannot create " << out << ": " << error.message() << "\n";
        return 1;
    }
    for (const presentation::SpriteRecipe* recipe : presentation::SpriteRecipes()) {
        const auto file = std::filesystem::path(out) / (std::string(recipe->key) + ".png");
        if (!SavePng(recipe->draw(), file)) {
            std::cerr << "sprites: cannot write " << file.string() << ": " << SDL_GetError() << "\n";
            return 1;
        }
        // Printed after the save succeeds, so stdout lists only finished files.
        std::cout << file.string() << "\n";
    }
    return 0;
}

const cli::Registration spritesCommand({"sprites", "write every sprite of the game as a PNG named by its key",
                                        RunSprites});

}  // namespace
