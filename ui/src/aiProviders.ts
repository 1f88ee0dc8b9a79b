// The AI service presets the Settings page offers. The addresses and models
// are the ones the core uses when the settings leave them empty; the contract
// test (tests/contract/) fails when the two tables differ.
export interface AiProviderPreset {
  key: string
  name: string
  /** The name where space is short (the AI doctor's tag). */
  shortName: string
  baseUrl: string
  model: string
  keyPage: string
}

export const AI_PROVIDERS: AiProviderPreset[] = [
  {
    key: 'deepseek',
    name: 'DeepSeek',
    shortName: 'DeepSeek',
    baseUrl: 'https://api.deepseek.com',
    model: 'deepseek-chat',
    keyPage: 'https://platform.deepseek.com/api_keys',
  },
  {
    key: 'qwen',
    name: '通义千问（阿里云百炼）',
    shortName: '通义千问',
    baseUrl: 'https://dashscope.aliyuncs.com/compatible-mode/v1',
    model: 'qwen-plus',
    keyPage: 'https://bailian.console.aliyun.com/?apiKey=1',
  },
  { key: 'custom', name: '其他（OpenAI 兼容接口）', shortName: '自定义模型', baseUrl: '', model: '', keyPage: '' },
]

/** The preset in force; an unknown provider counts as DeepSeek. */
export function aiProviderPreset(provider: string): AiProviderPreset {
  return AI_PROVIDERS.find((preset) => preset.key === provider) ?? AI_PROVIDERS[0]
}
