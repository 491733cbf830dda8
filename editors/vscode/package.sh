#!/usr/bin/env bash
# Builds the extension into pram-pal-VERSION.vsix in this folder: installs
# its libraries as package-lock.json pins them (npm ci, which needs the
# registry) and packs them with @vscode/vsce. Install the result with
#   code --install-extension pram-pal-VERSION.vsix
set -euo pipefail
cd "$(dirname "$0")"
npm ci --no-audit --no-fund --loglevel=error
version=$(node -p "require('./package.json').version")
npx vsce package --allow-missing-repository --skip-license --out "pram-pal-$version.vsix"
echo "wrote $(pwd)/pram-pal-$version.vsix"
