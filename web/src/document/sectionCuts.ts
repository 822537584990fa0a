import { marked, type Token, type Tokens } from 'marked';
import { anchorBlockRules } from './anchoredRules';

// Where a document may be cut into sections that marked lexes one by one
// exactly as it lexes the whole. marked lexes blocks in order, each from the
// rest of the text, and a heading joins nothing before or after it: where the
// whole's tokens have a heading start, the tokens after it depend on the text
// after it alone. So a section ends before a line that starts with a heading
// mark at the margin, once marked itself has taken that line as a heading:
// the section is lexed together with that one line, and the line must come
// out as a heading token of its own. Anything that runs on over the line
// (fenced code, raw HTML up to its end marker) takes it in instead, and the
// section goes on. Reference definitions count for the whole document, so a
// text that may hold one is lexed whole.

anchorBlockRules();

const HASH = 0x23;
const SPACE = 0x20;
const TAB = 0x09;
const LINE_FEED = 0x0a;
const CARRIAGE_RETURN = 0x0d;

/** Whether the line at `at` starts with one to six "#" and then a space, a tab or its end. */
function startsWithHeadingMark(text: string, at: number): boolean {
  let after = at;
  while (after < text.length && after - at < 7 && text.charCodeAt(after) === HASH) ++after;
  const marks = after - at;
  if (marks < 1 || marks > 6) return false;
  const next = text.charCodeAt(after);
  return after === text.length || next === SPACE || next === TAB || next === LINE_FEED || next === CARRIAGE_RETURN;
}

/** The first line at or after `at`, but the text's first, that starts with a heading mark; the text's length when none does. */
function nextHeadingLine(text: string, at: number): number {
  for (let found = text.indexOf('\n#', Math.max(at, 1) - 1); found >= 0; found = text.indexOf('\n#', found + 1)) {
    if (startsWithHeadingMark(text, found + 1)) return found + 1;
  }
  return text.length;
}

/** Where the line at `at` ends, after its line feed. */
function endOfLine(text: string, at: number): number {
  const feed = text.indexOf('\n', at);
  return feed < 0 ? text.length : feed + 1;
}

/** A reference may be defined here (a definition holds "]:"). */
const mayDefineReference = (text: string) => text.includes(']:');

// Picking where the second of two halves begins: lexing starts at most this
// far before the place asked for, and stops after lexing this much in all.
const PICK_LEAD = 4096;
const PICK_BUDGET = 65_536;

/**
 * Where the second of two halves begins, at or after `at`: the first line
 * with a heading mark that marked takes as a heading when the text is lexed
 * from a little before `at`. Lexing starts at a heading followed by a blank
 * line where there is one near (a comment in code seldom is), but may still
 * start inside fenced code, so the pick is only likely right; the first half
 * checks it against the tokens of the whole (see lexedSections). The first
 * line with a heading mark when none is found within a bounded amount of
 * lexing; the text's length when there is no such line, or when the text may
 * define a reference.
 */
export function sectionStartAt(text: string, at: number): number {
  if (at <= 0) return 0;
  if (at >= text.length || mayDefineReference(text)) return text.length;
  const first = nextHeadingLine(text, at);
  const lexFrom = pickLexingStart(text, at);
  let lexed = 0;
  for (let cut = first; cut < text.length && lexed < PICK_BUDGET; cut = nextHeadingLine(text, cut + 1)) {
    const tried = lexUpToHeading(text, lexFrom, cut);
    if (tried.heading) return cut;
    lexed += tried.lineEnd - lexFrom;
  }
  return first;
}

/** The last heading followed by a blank line within PICK_LEAD before `at`, else the start of the line PICK_LEAD before it. */
function pickLexingStart(text: string, at: number): number {
  const earliest = Math.max(0, at - PICK_LEAD);
  for (let found = text.lastIndexOf('\n#', at - 2); found >= earliest; found = text.lastIndexOf('\n#', found - 1)) {
    const line = found + 1;
    if (!startsWithHeadingMark(text, line)) continue;
    const next = endOfLine(text, line);
    if (/^[ \t]*\r?(?:\n|$)/.test(text.slice(next, next + 8))) return line;
  }
  return text.lastIndexOf('\n', earliest) + 1;
}

/**
 * marked's tokens for the text from `start` up to the end of the line at
 * `cut`, and whether their last is that line as a heading of its own (then
 * dropped from the tokens).
 */
function lexUpToHeading(
  text: string,
  start: number,
  cut: number,
): { tokens: Token[]; lineEnd: number; heading: boolean } {
  const lineEnd = endOfLine(text, cut);
  const tokens = marked.lexer(text.slice(start, lineEnd));
  const last = tokens.at(-1);
  const heading = last?.type === 'heading' && sameLine(last.raw, text.slice(cut, lineEnd));
  if (heading) tokens.pop();
  return { tokens, lineEnd, heading };
}

/** A stretch of the text with marked's tokens for it, which are the whole's tokens there. */
export interface LexedSection {
  start: number;
  end: number;
  tokens: Token[];
}

export interface SectionOptions {
  /** Where the first section begins: the text's start, or where an earlier call over the same text had one begin. */
  from?: number;
  /** A place where a section should end if marked's tokens allow it (see sectionStartAt). */
  until?: number;
  /** Whether the rest after the last checked cut is lexed and handed out too (the default). */
  throughEnd?: boolean;
}

/**
 * The text lexed in sections, in order, each at least `size` characters long
 * but the last and those ended early by a block that runs on (see below).
 */
export function* lexedSections(text: string, size: number, options: SectionOptions = {}): Generator<LexedSection> {
  const { from = 0, until = -1, throughEnd = true } = options;
  let start = from;
  let reach = from + size;
  // Whether a section has been tried at `until` yet: once is enough.
  let untilTried = until < from;
  const whole = mayDefineReference(text);
  // marked reads a carriage return as a line end and drops it, so in a text
  // holding one its tokens' sources have no known place.
  const placeable = !text.includes('\r');
  while (start < text.length && !whole) {
    let cut = nextHeadingLine(text, reach);
    if (!untilTried && cut >= until) {
      cut = until;
      untilTried = true;
    }
    if (cut >= text.length) break;
    const { tokens, lineEnd, heading } = lexUpToHeading(text, start, cut);
    if (heading) {
      yield { start, end: cut, tokens };
      start = cut;
      reach = cut + size;
      continue;
    }
    // The line went into a block that began before it and runs on: fenced
    // code, or raw HTML up to its end marker. Every token before that block
    // is the whole's, and the block starts a section of its own (marked
    // joins neither to what comes before), which goes on past the line.
    const runsOnFrom = placeable ? runningBlockStart(tokens.at(-1), lineEnd) : -1;
    if (runsOnFrom > start && runsOnFrom <= cut) {
      yield { start, end: runsOnFrom, tokens: tokens.slice(0, -1) };
      start = runsOnFrom;
      reach = cut + 1;
    } else {
      // The block began the section: the next try reaches twice as far, so
      // that a long block with many such lines is lexed a bounded number of
      // times over.
      reach = cut + Math.max(size, cut - start);
    }
  }
  if (throughEnd && (start < text.length || start === 0)) {
    yield { start, end: text.length, tokens: marked.lexer(text.slice(start)) };
  }
}

/** Whether a heading token's source is the line (marked reads a carriage return before a line feed as a plain line end). */
function sameLine(raw: string, line: string): boolean {
  let end = line.length;
  if (line.charCodeAt(end - 1) === LINE_FEED) --end;
  if (line.charCodeAt(end - 1) === CARRIAGE_RETURN) --end;
  let rawEnd = raw.length;
  while (rawEnd > 0 && raw.charCodeAt(rawEnd - 1) === LINE_FEED) --rawEnd;
  return rawEnd === end && raw.startsWith(line.slice(0, end));
}

/**
 * Where the block that took in the last line of the text lexed up to `end`
 * begins, when it is fenced code or raw HTML; -1 otherwise.
 */
function runningBlockStart(last: Token | undefined, end: number): number {
  if (last === undefined) return -1;
  const fenced = last.type === 'code' && (last as Tokens.Code).codeBlockStyle !== 'indented';
  if (!fenced && last.type !== 'html') return -1;
  return end - last.raw.length;
}
