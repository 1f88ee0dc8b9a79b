// Content that grows above what the user works on (a card filled in after
// an action) would push it down, away from the pointer. `keepInPlace` runs
// the change and, while it runs and for a moment after (parts laid out a
// frame later, such as a shortened path, count too), scrolls the box the
// element scrolls in by as much as the element moved, so that it stays
// where it was on the screen.
import { nextTick } from 'vue'

const SETTLE_MS = 500

function scrollBoxOf(element: HTMLElement): HTMLElement | null {
  for (let box = element.parentElement; box; box = box.parentElement) {
    if (/auto|scroll/.test(getComputedStyle(box).overflowY)) return box
  }
  return null
}

export async function keepInPlace<T>(element: HTMLElement | null | undefined, change: () => Promise<T>): Promise<T> {
  const box = element ? scrollBoxOf(element) : null
  if (!element || !box) return change()
  const before = element.getBoundingClientRect().top
  const hold = () => {
    if (element.isConnected) box.scrollTop += element.getBoundingClientRect().top - before
  }
  // Whatever grows inside the box resizes one of its children.
  const observer = new ResizeObserver(hold)
  for (const child of Array.from(box.children)) observer.observe(child)
  try {
    return await change()
  } finally {
    await nextTick()
    hold()
    setTimeout(() => observer.disconnect(), SETTLE_MS)
  }
}
