import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

// The style sheet's colours by role, read from the sheet's text: jsdom applies
// no media conditions and drops colours it cannot parse, so the rules are
// walked here. A scheme's value is the last declaration of the property for
// the selector, the dark scheme's rules coming after the light ones.
interface Rule {
  media: string | null;
  selectors: string[];
  declarations: Map<string, string>;
}

function rulesOf(text: string, media: string | null = null, out: Rule[] = []): Rule[] {
  for (let at = 0; ;) {
    const open = text.indexOf('{', at);
    if (open < 0) return out;
    const prelude = text.slice(at, open).trim();
    let depth = 1;
    let end = open + 1;
    for (; depth > 0; ++end) depth += text[end] === '{' ? 1 : text[end] === '}' ? -1 : 0;
    const body = text.slice(open + 1, end - 1);
    if (prelude.startsWith('@media')) rulesOf(body, prelude, out);
    else if (!prelude.startsWith('@')) {
      const declarations = new Map<string, string>();
      for (const part of body.split(';')) {
        const colon = part.indexOf(':');
        if (colon > 0) declarations.set(part.slice(0, colon).trim(), part.slice(colon + 1).trim());
      }
      out.push({ media, selectors: prelude.split(',').map((s) => s.trim()), declarations });
    }
    at = end;
  }
}

// Read from disk: the test run turns imported style sheets into empty text.
const sheet = readFileSync(join(__dirname, 'styles.css'), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
const rules = rulesOf(sheet);
const DARK = 'prefers-color-scheme: dark';

function declared(scheme: 'light' | 'dark', selector: string, property: string): string | undefined {
  const applies = (rule: Rule) =>
    rule.media === null || (scheme === 'dark' && rule.media.includes(DARK) && rule.media.includes('screen'));
  const matching = rules.filter((rule) => applies(rule) && rule.selectors.includes(selector));
  const ordered = [
    ...matching.filter((rule) => rule.media === null),
    ...matching.filter((rule) => rule.media !== null),
  ];
  return ordered
    .reverse()
    .find((rule) => rule.declarations.has(property))
    ?.declarations.get(property);
}

describe('style sheet colours', () => {
  it.each<[string, 'light' | 'dark', string, string, string]>([
    ['title bar', 'light', '.titlebar', 'background', '#f5f5f5e6'],
    ['title bar border', 'light', '.titlebar', 'border-bottom', '#d0d0d0'],
    ['title text', 'light', '.title-text', 'color', '#000'],
    ['view strip', 'light', '.view-sidebar', 'background', '#f6f6f6'],
    ['view strip border', 'light', '.view-sidebar', 'border-right', '#e0e0e0'],
    ['context menu panel', 'light', '.context-menu', 'background', '#fff'],
    ['dialog panel', 'light', '.dialog', 'background', '#fff'],
    ['tree row under the pointer', 'light', '.tree-item:hover', 'background', '#f0f0f0'],
    ['selected tree row', 'light', '.tree-item.selected', 'background', '#e0e0e0'],
    ['primary button', 'light', '.btn-primary', 'background', '#d97706'],
    ['primary button under the pointer', 'light', '.btn-primary:hover', 'background', '#b45309'],
    ['document text', 'light', '.markdown-body', 'color', '#333'],
    ['document heading', 'light', '.markdown-body h1', 'color', '#24292e'],
    ['document heading rule', 'light', '.markdown-body h1', 'border-bottom', '#e1e4e8'],
    ['document link', 'light', '.markdown-body a', 'color', '#d97706'],
    ['document code block', 'light', '.markdown-body pre', 'background', '#f6f8fa'],
    ['source view text', 'light', '.markdown-source', 'color', '#333'],
    ['source view', 'light', '.markdown-source', 'background', '#f6f8fa'],
    ['tooltip', 'light', '.toolbar-btn[data-tooltip]::before', 'background', '#000000d9'],
    ['tooltip text', 'light', '.toolbar-btn[data-tooltip]::before', 'color', '#fff'],
    ['title bar', 'dark', '.titlebar', 'background', '#2d2d2de6'],
    ['title bar border', 'dark', '.titlebar', 'border-bottom-color', '#3d3d3d'],
    ['title text', 'dark', '.title-text', 'color', '#e0e0e0'],
    ['view strip', 'dark', '.view-sidebar', 'background', '#2d2d2d'],
    ['view strip border', 'dark', '.view-sidebar', 'border-right-color', '#444'],
    ['context menu panel', 'dark', '.context-menu', 'background', '#2d2d2d'],
    ['dialog panel', 'dark', '.dialog', 'background', '#2d2d2d'],
    ['tree row under the pointer', 'dark', '.tree-item:hover', 'background', '#3d3d3d'],
    ['selected tree row', 'dark', '.tree-item.selected', 'background', '#4d4d4d'],
    ['primary button', 'dark', '.btn-primary', 'background', '#d97706'],
    ['document text', 'dark', '.markdown-body', 'color', '#f0f0f0'],
    ['document heading', 'dark', '.markdown-body h1', 'color', '#f0f0f0'],
    ['document heading rule', 'dark', '.markdown-body h1', 'border-bottom-color', '#333'],
    ['document link', 'dark', '.markdown-body a', 'color', '#f59e0b'],
    ['document code block', 'dark', '.markdown-body pre', 'background', '#2d2d2d'],
    ['source view text', 'dark', '.markdown-source', 'color', '#e0e0e0'],
    ['source view', 'dark', '.markdown-source', 'background', '#1e1e1e'],
  ])('%s in the %s scheme', (_role, scheme, selector, property, colour) => {
    const value = declared(scheme, selector, property);
    expect(value?.toLowerCase().split(/\s+/), `${selector} { ${property} }`).toContain(colour);
  });
});
