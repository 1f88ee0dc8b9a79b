// The vendor's web site: the same address the account client sends users to
// for signing in (its web base).
export const SITE_URL = 'https://www.kestrin.example'
export const SITE_DOMAIN = new URL(SITE_URL).host

export function siteUrl(path = ''): string {
  return SITE_URL + path
}
