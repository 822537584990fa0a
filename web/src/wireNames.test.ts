import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';
import * as wire from './wireNames';

// The shell's list, read from its header: each `kCamelCase` there is the
// page's CAMEL_CASE. A line the pattern cannot read fails the test rather than
// leaving a name out.
function shellNames(): Record<string, string> {
  const here = dirname(fileURLToPath(import.meta.url));
  const header = readFileSync(join(here, '../../src/platform/app/wire_names.hpp'), 'utf8');
  const names: Record<string, string> = {};
  for (const line of header.split('\n').filter((text) => text.includes('constexpr'))) {
    const found = /^inline constexpr std::string_view k(\w+) = "([^"\\]*)";$/.exec(line.trim());
    expect(found, `a line of wire_names.hpp this test cannot read: ${line}`).not.toBeNull();
    names[found![1].replace(/(?<=.)(?=[A-Z])/g, '_').toUpperCase()] = found![2];
  }
  return names;
}

it('the page and the shell write the same wire names', () => {
  expect({ ...wire }).toEqual(shellNames());
});
