import { cpSync, mkdirSync, rmSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';

const here = fileURLToPath(new URL('.', import.meta.url));

// The style sheet names the fonts by fixed paths, while the files come from
// @fontsource/open-sans (not committed). Vite serves and copies one public
// folder, so public/ and the two fonts are staged together and that stage
// becomes the public folder: the fonts keep their names and the style sheet's
// absolute URLs resolve in the dev server and in the build alike.
function stagedPublicFolder(): Plugin {
  const stage = `${here}node_modules/.quillane-public`;
  const fonts: Record<string, string> = {
    'OpenSans-Regular.woff2': 'open-sans-latin-400-normal.woff2',
    'OpenSans-SemiBold.woff2': 'open-sans-latin-600-normal.woff2',
  };
  return {
    name: 'quillane-staged-public',
    config() {
      rmSync(stage, { recursive: true, force: true });
      cpSync(`${here}public`, stage, { recursive: true });
      mkdirSync(`${stage}/fonts`, { recursive: true });
      for (const [name, source] of Object.entries(fonts)) {
        cpSync(`${here}node_modules/@fontsource/open-sans/files/${source}`, `${stage}/fonts/${name}`);
      }
      return { publicDir: stage };
    },
  };
}

export default defineConfig({
  plugins: [react(), stagedPublicFolder()],
  build: {
    outDir: process.env.QUILLANE_DIST_DIR || '../dist',
    emptyOutDir: true,
    // The page declares no preload links, and an inline polyfill would be the
    // only inline script of the document.
    modulePreload: { polyfill: false },
    // Every asset is a file of its own: the native side embeds files by path.
    assetsInlineLimit: 0,
    target: 'es2022',
  },
});
