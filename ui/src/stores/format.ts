// How sizes, durations, dates and long texts read in the interface, and where
// a long text may break across lines.

const KB = 1024
const MB = 1024 * 1024
const GB = 1024 * 1024 * 1024

export function formatSize(bytes: number): string {
  if (bytes > GB) return `${(bytes / GB).toFixed(2)} GB`
  if (bytes > MB) return `${(bytes / MB).toFixed(1)} MB`
  if (bytes > KB) return `${(bytes / KB).toFixed(0)} KB`
  return `${bytes} B`
}

export function formatDuration(ms: number): string {
  const seconds = Math.round(ms / 1000)
  if (seconds >= 60) return `${Math.floor(seconds / 60)}分${seconds % 60}秒`
  return `${seconds}秒`
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']

/**
 * A certificate date as keytool prints it in UTC ("Fri May 17 09:32:32 UTC
 * 2019") as the local calendar date, "2019-05-17"; any other text as it is.
 */
export function formatCertificateDate(text: string): string {
  const parts = /^\w{3} (\w{3}) (\d{1,2}) (\d{2}):(\d{2}):(\d{2}) (?:UTC|GMT) (\d{4})$/.exec(text.trim())
  const month = parts ? MONTHS.indexOf(parts[1]) : -1
  if (!parts || month < 0) return text
  const [day, hours, minutes, seconds, year] = [2, 3, 4, 5, 6].map((i) => Number(parts[i]))
  const date = new Date(Date.UTC(year, month, day, hours, minutes, seconds))
  const pad = (n: number) => String(n).padStart(2, '0')
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`
}

/** The text cut after each of the separator characters `at`, where a line may break. */
export function breakPieces(text: string, at: string): string[] {
  const pieces: string[] = []
  let start = 0
  for (let i = 0; i < text.length; i++) {
    if (at.includes(text[i]) && i + 1 < text.length) {
      pieces.push(text.slice(start, i + 1))
      start = i + 1
    }
  }
  pieces.push(text.slice(start))
  return pieces
}

/** A name that holds a hyphen (storage.flutter-io.cn, jdk-17-hotspot, Icon-App-20x20@2x.png). */
const HYPHENATED_NAME = /[A-Za-z0-9_.@]+(?:-[A-Za-z0-9_.@]+)+/g

/**
 * The text in runs, each name that holds a hyphen a run of its own (`name`),
 * so that it can be kept whole where a line would break after the hyphen.
 */
export function nameRuns(text: string): { text: string; name: boolean }[] {
  const runs: { text: string; name: boolean }[] = []
  let start = 0
  for (const match of text.matchAll(HYPHENATED_NAME)) {
    if (match.index > start) runs.push({ text: text.slice(start, match.index), name: false })
    runs.push({ text: match[0], name: true })
    start = match.index + match[0].length
  }
  if (start < text.length || runs.length === 0) runs.push({ text: text.slice(start), name: false })
  return runs
}
