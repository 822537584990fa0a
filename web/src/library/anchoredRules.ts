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

let done = false;

// The lexer keeps its rules private; they are reached the way marked itself
// shares them between lexers.
export function blockRules(): Record<string, unknown> {
  const lexer = new Lexer() as unknown as { tokenizer: { rules: { block: Record<string, unknown> } } };
  return lexer.tokenizer.rules.block;
}

/**
 * Makes the block rules of marked's default lexer sticky. The rule set is
 * shared by every lexer that marked creates, so this is done once, before the
 * first document is rendered.
 */
export function anchorBlockRules(): void {
  if (done) return;
  done = true;
  const rules = blockRules();
  for (const [name, rule] of Object.entries(rules)) {
    if (rule instanceof RegExp && rule.source.startsWith('^') && !/[gmy]/.test(rule.flags)) {
      rules[name] = new AnchoredRule(rule.source, `${rule.flags}y`);
    }
  }
}
