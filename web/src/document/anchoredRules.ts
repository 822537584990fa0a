import { Lexer } from 'marked';

// JavaScriptCore's regular-expression interpreter, which takes over from its
// JIT for patterns with counted groups such as marked's thematic-break rule,
// tries a pattern anchored with "^" at every position of the text instead of
// failing once past the start. marked runs its block rules against the whole
// rest of the document for every block, so lexing became quadratic: 200 kB of
// Markdown took 16 s in the web view. A sticky copy of each anchored rule is
// only ever tried at the start, which is all "^" allows anyway, so the output
// is the same and the time linear.
class AnchoredRule extends RegExp {
  exec(text: string): RegExpExecArray | null {
    // marked hands each rule a new text; a sticky rule must start at its front.
    this.lastIndex = 0;
    return super.exec(text);
  }
}

// The setext-heading rule repeats a group of one character at a time, which
// the interpreter steps through at a few microseconds per character of every
// paragraph: most of the lexing time of a large document. Stepping over a
// whole line at once matches exactly the same text, because the rest of the
// rule can only start at a line feed, and "." stops at any line terminator.
const ONE_CHARACTER = '(?:.|\\n(?!';
const ONE_LINE = '(?:[^\\n\\r\\u2028\\u2029]+(?=[\\n\\r\\u2028\\u2029]|$)|\\n(?!';

export function lineSteppingSource(source: string): string {
  return source.replace(ONE_CHARACTER, ONE_LINE);
}

let done = false;

// The lexer keeps its rules private; they are reached the way marked itself
// shares them between lexers.
export function blockRules(): Record<string, unknown> {
  const lexer = new Lexer() as unknown as { tokenizer: { rules: { block: Record<string, unknown> } } };
  return lexer.tokenizer.rules.block;
}

/**
 * Makes the block rules of marked's default lexer sticky, the setext-heading
 * rule stepping a line at a time. The rule set is
 * shared by every lexer that marked creates, so this is done once, before the
 * first document is rendered.
 */
export function anchorBlockRules(): void {
  if (done) return;
  done = true;
  const rules = blockRules();
  for (const [name, rule] of Object.entries(rules)) {
    if (rule instanceof RegExp && rule.source.startsWith('^') && !/[gmy]/.test(rule.flags)) {
      const source = name === 'lheading' ? lineSteppingSource(rule.source) : rule.source;
      rules[name] = new AnchoredRule(source, `${rule.flags}y`);
    }
  }
}
