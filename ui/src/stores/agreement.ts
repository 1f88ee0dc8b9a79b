// The user agreement: the version the cloud offers, the version the user
// accepted (kept in local storage), and the dialog that follows from the two.
import { computed, reactive } from 'vue'
import { commandApi } from './commands'
import type { Agreement } from './types'

export const AGREEMENT_STORAGE_KEY = 'ksb:agreementVersion'

function storedAgreementVersion(): string {
  try {
    return localStorage.getItem(AGREEMENT_STORAGE_KEY) ?? ''
  } catch {
    return ''
  }
}

export const agreementStore = reactive({
  data: null as Agreement | null,
  accepted: storedAgreementVersion(),
  viewing: false,
})

/**
 * The agreement dialog that stands over the window: "accept" while a version
 * the user has not accepted is loaded, else "read" while it is opened for
 * reading, else none.
 */
export const agreementDialog = computed<'accept' | 'read' | null>(() => {
  const data = agreementStore.data
  if (data !== null && data.version !== agreementStore.accepted) return 'accept'
  return agreementStore.viewing && data !== null ? 'read' : null
})

export async function loadAgreement() {
  try {
    agreementStore.data = await commandApi.cloudAgreement()
  } catch {
    // Without an agreement the interface simply shows none.
  }
}

export function acceptAgreement() {
  if (!agreementStore.data) return
  agreementStore.accepted = agreementStore.data.version
  try {
    localStorage.setItem(AGREEMENT_STORAGE_KEY, agreementStore.accepted)
  } catch {
    // Storage refused: the acceptance holds for this session only.
  }
}
