// Copying a text for the user, told in a toast.
import { toast } from './toasts'

export async function copyText(text: string) {
  try {
    await navigator.clipboard.writeText(text)
  } catch {
    copyThroughTextArea(text)
  }
  toast('已复制', 'ok')
}

function copyThroughTextArea(text: string) {
  const area = document.createElement('textarea')
  area.value = text
  area.setAttribute('readonly', '')
  area.style.position = 'fixed'
  area.style.opacity = '0'
  document.body.appendChild(area)
  area.select()
  try {
    document.execCommand('copy')
  } finally {
    area.remove()
  }
}
