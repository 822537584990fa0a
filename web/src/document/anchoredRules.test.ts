import { describe, expect, it } from 'vitest';
import { marked } from 'marked';

// Every block construct, with the edge forms whose rules were made sticky.
const corpus = [
  '# Heading\n\nSetext heading\n==============\n\nAnother\n-------\n',
  'Para one\nlazy continuation\n\n---\n\n* * *\n\n___\n\n- - -\n\ntext',
  '- a\n- b\n\n  continued\n- c\n  1. one\n  2. two\n\n3) three\n4) four\n',
  '- [x] done\n- [ ] todo\n\n> quote\nlazy\n>\n> - list in quote\n\n> second quote',
  '```js\nconst a = 1;\n\nconst b = 2;\n```\n\n    indented code\n\n    more\n\nafter',
  '| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 |\n\n<div>\n*html*\n</div>\n\n<!-- comment\n\nstill comment -->\n',
  '[ref]: https://example.com "Title"\n\nSee [the ref][ref] and [ref] and <https://auto.link>.\n\nHard  \nbreak',
  'Trailing paragraph without a newline',
];

describe('anchored block rules', () => {
  it('render every construct exactly as marked does by itself, every time', async () => {
    const before = corpus.map((text) => marked(text) as string);
    const whole = marked(corpus.join('\n\n')) as string;
    const { anchorBlockRules, blockRules } = await import('./anchoredRules');
    anchorBlockRules();
    // The rule set is shared: a lexer made afterwards, as marked makes one for
    // every document, carries the sticky rules.
    expect((blockRules().hr as RegExp).sticky).toBe(true);
    // Twice: a rule that matched must not start the next text where it stopped.
    expect(corpus.map((text) => marked(text) as string)).toEqual(before);
    expect(corpus.map((text) => marked(text) as string)).toEqual(before);
    expect(marked(corpus.join('\n\n')) as string).toBe(whole);
  });
});
