// The names and terms of the interface that a line must never cut: a line
// break inside one, or at the blank that joins one to its Chinese
// neighbour, makes a phrase hard to read. `TermText` keeps them whole in
// running text; the layout test (tests/e2e/layout.test.mjs) reads this list
// and fails on any line that starts or ends inside one.
export const TERMS: string[] = [
  '设置 →',
  '远程 Mac',
  'Android SDK',
  'Android Studio',
  'Visual Studio',
  'Flutter SDK',
  'JDK 17',
  'API Key',
  'Bundle ID',
  'Team ID',
  'App Store',
  '国内应用市场',
  'deepseek-reasoner',
  'deepseek-chat',
  'qwen-max',
  'qwen-plus',
  'Kestrin网',
  'Windows',
  'Android',
  'Flutter',
  'macOS',
  'iOS',
  'Mac',
]

export interface TextPiece {
  text: string
  /** A term with the blank and the Chinese character that join it to its neighbours. */
  whole: boolean
}

const escaped = (term: string) => term.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')

/**
 * One pattern for every term (longest first), taking along the blank and the
 * Chinese character that join a Latin end of it to its neighbours, so that
 * "一台 Mac" stays one unit. Terms only count as whole words: "Mac" is not
 * found in "MacBook".
 */
export const TERM_PATTERN = new RegExp(
  `(?:\\p{Script=Han} (?=[A-Za-z0-9]))?(?<![A-Za-z0-9])(?:${[...TERMS].sort((a, b) => b.length - a.length).map(escaped).join('|')})(?![A-Za-z0-9])(?:(?<=[A-Za-z0-9]) \\p{Script=Han})?`,
  'gu',
)

/** The text cut into plain runs and whole units around the terms. */
export function termPieces(text: string): TextPiece[] {
  const pieces: TextPiece[] = []
  let at = 0
  for (const match of text.matchAll(TERM_PATTERN)) {
    if (match.index > at) pieces.push({ text: text.slice(at, match.index), whole: false })
    pieces.push({ text: match[0], whole: true })
    at = match.index + match[0].length
  }
  if (at < text.length) pieces.push({ text: text.slice(at), whole: false })
  return pieces
}
