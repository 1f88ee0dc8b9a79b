// The signed-in account: its status as the cloud last answered, and signing out.
import { reactive } from 'vue'
import { commandApi } from './commands'
import { attempt } from './toasts'
import type { AccountStatus } from './types'

export const accountStore = reactive({
  status: null as AccountStatus | null,
  checking: false,
})

export async function refreshAccount(): Promise<AccountStatus | null> {
  accountStore.checking = true
  try {
    await attempt(async () => {
      accountStore.status = await commandApi.cloudAccount()
    })
  } finally {
    accountStore.checking = false
  }
  return accountStore.status
}

export async function logoutAccount() {
  await commandApi.cloudLogout()
  accountStore.status = await commandApi.cloudAccount()
}
