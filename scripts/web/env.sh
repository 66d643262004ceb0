# Environment of Debian's emscripten, sourced by the web build scripts.
# The JS optimiser looks for Debian's node modules (acorn and friends) on NODE_PATH; the generated JS would
# fetch its .wasm under node 18+, which breaks configure scripts that run their test programs.
export NODE_PATH="/usr/share/nodejs:/usr/lib/nodejs${NODE_PATH:+:$NODE_PATH}"
export NODE_OPTIONS="--no-experimental-fetch"
export EMCC_SKIP_SANITY_CHECK=1
