import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

// The page's layers, highest first: the root component and the entry; the
// components that draw; the library's operations and store; the way from a
// document's bytes to the page; and the modules that talk to the shell or
// that everyone shares. A module may import from its own layer or below.
const RANK: Record<string, number> = { root: 4, components: 3, library: 2, document: 1, base: 0 };
const SOURCES = resolve(__dirname);

function layerOf(path: string): string {
  const [first, ...rest] = relative(SOURCES, path).split('/');
  if (rest.length > 0) return first in RANK ? first : 'base';
  return /^(App|main)\.tsx?$/.test(first) ? 'root' : 'base';
}

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return entry.name === 'test' ? [] : sources(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

const IMPORT = /(?:^|\n)\s*(?:import|export)\b[^'"]*?['"](\.{1,2}\/[^'"]+)['"]|import\(\s*['"](\.{1,2}\/[^'"]+)['"]/g;

describe('layers', () => {
  it('no module imports from a layer above its own', () => {
    const upward: string[] = [];
    for (const file of sources(SOURCES)) {
      for (const match of readFileSync(file, 'utf8').matchAll(IMPORT)) {
        const target = resolve(dirname(file), match[1] ?? match[2]);
        const from = layerOf(file);
        const to = layerOf(target);
        if (RANK[to] > RANK[from])
          upward.push(`${relative(SOURCES, file)} (${from}) -> ${match[1] ?? match[2]} (${to})`);
      }
    }
    expect(upward).toEqual([]);
  });
});
