// The texts of the recorder and ASA views. They are fixed, the same whatever the interface
// language: Bulgarian, with some English labels. Only the ASA overlay's labels follow the language
// (the locale group `recorderAsaOverlay`), and the few texts of RECORDER_LANGUAGE_TEXTS at the end.
// Each view reads its group (`TOOLBAR_TEXTS.open`); a text built from values is a function of them.
// Units, signs and button symbols (Hz, RPM, ▶) stay where the values are formatted.

import { language_texts } from '../settings/language_texts';
import type { AsaStage } from '../types/asa';

/** Words that several of the views use. */
export const RECORDER_TEXTS = {
  channel: (n: number) => `Channel ${n}`,
  quantityNames: { A: 'Ускорение', V: 'Скорост', D: 'Преместване' },
  /** The statistics' metrics, as the table and the trend name them. */
  metricNames: { rms: 'RMS', peak: 'Peak', crestFactor: 'Crest', kurtosis: 'Kurtosis' },
  timeColumn: 'Време [s]',
  mean: 'Средно',
  noRecording: 'Няма зареден вибрационен запис',
};

export const VIEW_TEXTS = {
  wavFiles: 'WAV файлове',
  openFailed: (error: string) => `Отваряне на WAV: ${error}`,
  widths: 'Промяна на ширините',
  heights: 'Промяна на височините',
  recording: (name: string) => `Запис: ${name}`,
  range: (min: string, max: string) => `мин: ${min} max: ${max}`,
  rpm: (note: string) => `| RPM ${note}`,
  rpmError: '— (грешка)',
  sampledOverview: 'Извадков обзор — непълен',
  overview: 'Обзор на записа',
  readingMetadata: 'Четене на метаданни…',
  noVibrationWav: 'Няма зареден вибрационен WAV',
  currentBlock: 'Текущ времеви блок',
  loading: 'Зареждане…',
  noBlock: 'Няма текущ блок',
  noWaterfallSpectrum: 'Няма активен спектър за 3D Waterfall',
  analysisKind: 'Вид анализ',
  tabs: { spectrum: 'Spectrum', table: 'Table', trend: 'Trend' },
  spectrumType: 'Вид спектър',
  spectrumTypes: { rms: 'RMS', auto_power: 'Auto Power', envelope: 'Envelope' },
  quantity: 'Физична величина',
  /** The tooltips of the quantity buttons: the name and its unit. */
  quantityTitle: (name: string, unit: string) => `${name} (${unit})`,
  asaTitle: 'ASA Results — анализ на целия WAV запис',
  asa: 'ASA',
  asaSpectrumMode: 'ASA спектрален режим',
  asaSpectrumModeTitle: 'Спектър в режим ASA',
  asaSpectrumModes: { current: 'RMS — текущ блок', linear: 'Linear Average', peak: 'Peak Hold' },
  waterfallTitle: 'Превключване между 2D Spectrum и 3D Waterfall',
  waterfall: '3D Waterfall',
};

export const TOOLBAR_TEXTS = {
  open: 'Отвори WAV запис',
  info: 'Информация',
  channel: 'Канал',
  settings: 'Настройки',
  spectrum: 'Spectrum on/off',
  pause: 'Pause',
  autoPlay: 'Auto Play',
  stepRight: 'Стъпка надясно',
  position: 'Позиция в записа',
  stepLeft: 'Стъпка наляво',
};

export const STATUS_BAR_TEXTS = {
  recorder: 'Recorder',
  sampleRate: (fs: string) => `Fs: ${fs} Hz`,
  frames: (frames: string) => `Frames: ${frames}`,
  block: (frames: number) => `Block: ${frames}`,
  overlap: (percent: number) => `Overlap: ${percent}%`,
  step: (frames: number) => `Step: ${frames}`,
  reading: 'Четене…',
  rpmError: (error: string) => `RPM: ${error}`,
};

export const DIALOG_TEXTS = {
  close: 'Затвори',
  info: 'Информация за WAV',
  infoHeading: 'Информация за записа',
  file: 'Файл',
  classification: 'Класификация',
  channels: 'Канали',
  tacho: 'Тахоканал',
  yes: 'Да',
  no: 'Не',
  pulsesPerRevolution: 'Импулси / оборот',
  detectedPulses: 'Открити импулси',
  rejectedPulses: 'Отхвърлени импулси',
  invalidIntervals: 'Невалидни RPM интервали',
  validIntervals: 'Валидни RPM интервали',
  rpmPlot: 'RPM графика',
  rpmPlotDecimated: 'Намалена визуализация на целия запис',
  rpmPlotWhole: 'Всички изчислени интервали',
  rpmError: 'RPM грешка',
  sampleRate: 'Точна Fs',
  duration: 'Продължителност',
  kohVersion: 'koh_ версия',
  filters: 'HPF / LPF (общи от CH1)',
  settings: 'Настройки на Recorder',
  settingsHeading: 'Recorder Settings',
  blockSize: 'Времевия блок',
  overlap: 'Припокриване',
  blockHint: (seconds: string, df: string) =>
    `AVV-711 WAV не съдържа размер на FFT блок; начална стойност: 4096 (условна). Продължителност: ${seconds} s; Δf: ${df} Hz.`,
  quantity: 'Величина A / V / D',
  /** An option of the quantity lists: the letter and the name. */
  quantityOption: (q: string, name: string) => `${q} · ${name}`,
  spectrumType: 'Вид спектър',
  spectrumTypes: { rms: 'RMS', auto_power: 'Auto Power', envelope: 'Envelope Spectrum' },
  envelope: 'Envelope Analysis',
  fmax: 'Fmax [Hz]',
  envelopeHpf: 'Envelope HPF [Hz]',
  envelopeLpf: 'Envelope LPF [Hz]',
  envelopeHint:
    'Hilbert · A/V (D не се използва) · лентата се ограничава от Fs/2 и общите HPF/LPF от CH1. Fmax ≤ ширината на действителната лента. RMS е на AC обвивката преди Hann.',
  spectrumHint:
    'RMS и Auto Power (RMS²) · Hann · премахване на средната стойност. A/V/D важи за Spectrum, Table и Trend; времевите графики остават в оригиналната величина. Table: без прозорец; спектър: Hann. HPF/LPF от CH1 се приемат за общи настройки за всички канали.',
  integration: 'Integration [Hz]',
  autoPlayInterval: 'Auto Play интервал',
  integrationHint: 'Integration: 0 = автоматично (Δf и общият HPF от CH1). Не намалява границата от файла.',
};

export const STATISTICS_TEXTS = {
  error: (error: string) => `Грешка: ${error}`,
  retry: 'Повтори',
  cancelled: 'Изчислението е прекратено.',
  calculate: 'Изчисли',
  calculating: 'Изчисляване на статистиката за целия запис…',
  rpmCoverage: (percent: string) => `Валидно RPM покритие: ${percent}%`,
  exportFailed: (error: string) => `CSV: ${error}`,
  blocks: (count: number) => `Блокове: ${count}`,
  noWindow: 'Без FFT прозорец',
  exporting: 'Запис…',
  exportCsv: 'Експорт CSV',
  note: (hasTacho: boolean) =>
    `Време = среда на блока. ${hasTacho ? 'RPM = средна стойност по валидните интервали (мин. 50% покритие). ' : ''}— = няма надеждна/определена стойност.`,
  preparing: 'Подготовка…',
  job: 'A/V/D',
  cancel: 'Прекрати',
  jobCancelled: 'A/V/D: прекратено',
  workerFailed: 'The statistics worker failed.',
};

export const SPECTRUM_TEXTS = {
  unsupportedQuantity: 'Тази измерена величина не поддържа A/V/D спектър.',
  series: {
    linear: 'Linear Average',
    peak: 'Peak Hold',
    auto_power: 'Auto Power',
    envelope: 'Envelope RMS',
    rms: 'RMS',
  },
  fftBlocks: (count: number | string) => `${count} FFT blocks`,
  resolution: (unit: string, df: string) => `${unit} · Hann · Δf: ${df} Hz`,
  band: (low: string, high: string, fmax: string) => `Band: ${low}–${high} Hz · Fmax: ${fmax} Hz`,
  rpm: (rpm: number) => `RPM: ${rpm}`,
  integration: (floor: string) => `Integration ≥ ${floor} Hz`,
  averaging: 'Изчисляване на усреднените ASA спектри…',
  waitingForSpectra: 'Изчакване на спектралните данни…',
  spectrumOff: 'Spectrum е изключен',
  readingBlock: 'Четене на текущия блок…',
};

/** The messages of the spectrum computations. */
export const SPECTRUM_ERRORS = {
  blockSize: 'Невалиден размер на FFT блока или Fs.',
  blockSamples: 'Блокът съдържа невалидни отсчети.',
  envelopeSize: 'Невалиден FFT блок или Fs.',
  envelopeBand: 'Невалидна лента на обвивката: проверете HPF, LPF и Fmax.',
  envelopeSamples: 'Невалидни отсчети.',
  envelopeLines: 'Недостатъчно спектрални линии в демодулационната лента.',
};

/** The 3D waterfall: its bar, chart, frequency slice and the reading of its slices. */
export const WATERFALL_TEXTS = {
  bar: (channel: number, read: number, planned: number) =>
    `3D Waterfall · Channel ${channel} · ${read}/${planned} блока`,
  selectedBlocks: ' (избрани времеви блокове)',
  reading: (read: number, planned: number) => `Четене на спектри: ${read}/${planned}`,
  chartError: (error: string) => `3D Waterfall: ${error}`,
  noWebgl: 'WebGL не е наличен.',
  contextLost: 'WebGL контекстът е загубен.',
  binLeft: 'Един FFT bin наляво',
  binRight: 'Един FFT bin надясно',
  frequencyDown: 'Честота − Δf',
  frequencyUp: 'Честота + Δf',
  selectedFrequency: (frequency: string) => `Избрана честота: ${frequency}`,
  view: 'View',
  resetCamera: 'Reset 3D',
  sliceHeight: 'Промяна на височината',
  frequencyAxis: 'Frequency (Hz)',
  timeAxis: 'Time (s)',
  amplitudeAxis: (unit: string) => `Amplitude (${unit})`,
  slice: 'Frequency Slice',
  sliceTitle: (frequency: string) => `Frequency Slice — ${frequency} Hz`,
  missingChannel: (channel: number) => `Липсва канал ${channel}`,
  unsupportedQuantity: 'Неподдържана измерена величина.',
  blockFailed: (block: number, error: string) => `Блок ${block}: ${error}`,
};

/** The signal series of the time charts, as their tooltips name it. */
export const TIME_CHART_TEXTS = {
  signal: 'Сигнал',
};

export const RECORDING_TEXTS = {
  notAvv711: 'Този WAV не е потвърден AVV-711 вибрационен запис. Не се интерпретира като измерване.',
  noSamples: 'Във файла няма времеви отсчети.',
  overviewFailed: (error: string) => `Overview: ${error}`,
};

export const ASA_TEXTS = {
  stages: {
    spectra: 'Stage 1 — Spectra',
    peakDetection: 'Stage 2 — Peak Detection',
    peakTracking: 'Stage 3 — Peak Tracking',
    significance: 'Stage 4 — Significance',
    grouping: 'Stage 5 — Grouping',
    consolidation: 'Stage 6.1 — Consolidation',
    prioritization: 'Stage 6.2A — Prioritization',
    scoring: 'Stage 6.2B — Scoring',
    presentation: 'Stage 6.3A — Presentation',
  } satisfies Record<AsaStage, string>,
  sortByReference: 'Сортиране по опорна честота; трети клик възстановява реда по ASA приоритет',
  sortByEnergy: 'Сортиране по енергиен дял; трети клик възстановява реда по ASA приоритет',
  title: 'ASA Results — 6.2B',
  analyze: 'Analyze ASA',
  cancelling: 'Cancelling…',
  cancel: 'Cancel',
  related: 'Related',
  help: 'Информация за означенията в ASA',
  helpTitle: 'Описание на ASA означенията',
  progress: 'Estimated ASA stage progress',
  stageProgress: (stage: string, percent: number, blocks: { completed: number; total: number } | null | undefined) =>
    `${stage} · ~${percent}%${blocks ? ` · ${blocks.completed}/${blocks.total} blocks` : ''}`,
  complete: 'ASA analysis complete · 100%',
  cancelled: 'ASA analysis cancelled.',
  noChannelResults: 'Няма ASA резултати за избрания канал.',
  independentCount: (n: number) => `Independent: ${n}`,
  relatedCount: (n: number) => `Related: ${n}`,
  coverage: (percent: string) => `Coverage: ${percent}%`,
  uncoveredGrouped: (percent: string) => `Uncovered grouped: ${percent}%`,
  flags: (n: number) => `Flags: ${n}`,
  columns: {
    group: 'Group',
    class: 'Class',
    reference: 'Reference Hz',
    peaks: 'Peaks',
    energy: 'Energy %',
    score: 'P / R',
    flag: 'Flag',
  },
  missingPath: 'ASA: missing WAV file path',
  invalidFrames: 'ASA: invalid FFT block/step frames',
  invalidFrequency: 'ASA: invalid frequency setting',
  unsupportedPayload: 'ASA: unsupported presentation payload version',
  noSpectra: 'ASA: няма спектрални данни.',
  invalidSpectra: 'ASA: невалидни спектрални данни от backend.',
};

export const ASA_HELP_TEXTS = {
  label: 'Справочник за ASA',
  heading: 'ASA — обяснение на означенията',
  close: 'Затвори информацията',
  intro:
    'Описанията са за текущия алгоритъм ASA 6.2B / Presentation Model 6.3A. Групите са математически хипотези за спектрални закономерности, а не автоматична диагноза.',
  sections: [
    {
      heading: 'Идентификатори на спектралните групи',
      terms: [
        [
          '2-H-1 (пример)',
          'Първото число е индексът на измервателния канал от 0 (2 означава Channel 3); средният символ е видът на групата; последното число е поредният ѝ идентификатор в този вид за канала. Не е хармоничен порядък.',
        ],
        [
          'H — Harmonic',
          'Хармонична серия: спектрални пикове, съгласувани с основна честота и нейни кратни. Reference Hz е честотата на серията, определена от алгоритъма; не е задължително най-силният пик.',
        ],
        [
          'S — Sideband candidate',
          'Кандидат за странични ленти: честоти, разположени около централна честота на приблизително равни отстояния. Това е спектрална закономерност, не автоматично доказателство за модулация или дефект.',
        ],
        [
          'L — Frequency lattice',
          'Честотна решетка: пикове с приблизително равномерна честотна стъпка; възможни са различни интерпретации на центъра или стъпката.',
        ],
      ],
    },
    {
      heading: 'Класификация и свързаност',
      terms: [
        [
          'Independent',
          'Самостоятелна структура, избрана от Stage 6.2A за независимото покритие. Само нейният нов, непокрит до момента енергиен дял се добавя към Coverage. Не означава доказан независим физически източник.',
        ],
        [
          'Related',
          'Общ списък на другите интерпретации — Nested, Alternative, Derived Secondary и Alternative Secondary. Използва се за допълнителен преглед; енергията им не се добавя втори път към Coverage. Отметката Related показва или скрива тези редове, без да ги изтрива.',
        ],
        [
          'Nested',
          'Група, чиито членове са вложени в съществена степен в вече избрана независима структура; отделно енергийно отчитане би довело до припокриване.',
        ],
        [
          'Alternative',
          'Конкуриращо се обяснение със значително припокриване или недостатъчен нов енергиен принос спрямо независима група.',
        ],
        [
          'Derived Secondary',
          'Вторична хармонична структура, свързана с първична група от Stage 5.2; съхранява се за разглеждане, без отделно енергийно разпределение.',
        ],
        [
          'Alternative Secondary',
          'Вторична алтернативна интерпретация, например друг център на честотна решетка; запазва се, без да увеличава независимото покритие.',
        ],
        [
          'Primary / Secondary',
          'Първоначалната роля на групата от Stage 5.2. Различава се от крайния клас Independent/Related от Stage 6.2A.',
        ],
        [
          'Parent / Related independent',
          'Parent е оригиналната родителска група от Stage 5.2; Related independent указва най-близката избрана независима група според Stage 6.2A. Двете връзки могат да са различни.',
        ],
      ],
    },
    {
      heading: 'Показатели за канала и таблицата',
      terms: [
        [
          'ASA — Automatic Spectral Analysis',
          'Автоматичен спектрален анализ: откриване на пикове, групиране, премахване на двойното енергийно отчитане, оценки и подготвяне на резултати за интерфейса.',
        ],
        ['Channel', 'Измервателен канал. Над таблицата е означен от 1, а първата цифра в ID на групата е индекс от 0.'],
        ['Group / Class', 'Идентификатор на спектралната група / клас на нейната интерпретация след приоритизацията.'],
        [
          'Independent / Related (брой)',
          'Брой групи от двата списъка за избрания канал. Не са брой доказани физически дефекти.',
        ],
        [
          'Coverage',
          'Процент от общата RMS² енергия в анализираната честотна лента, покрит от обединението на пиковете в независимите групи. Припокриващите се пикове се броят само веднъж.',
        ],
        [
          'Uncovered grouped',
          'Част от RMS² енергията на групираните пикове извън окончателното независимо покритие. Не е цялата остатъчна енергия на спектъра и НЕ е равна на 100% − Coverage.',
        ],
        [
          'Reference Hz',
          'Опорна честота на структурния модел в Hz. За S/L се разглежда заедно със стъпката Spacing Hz; тя не е непременно честота на най-силния пик.',
        ],
        [
          'Peaks',
          'Брой действителни спектрални пикове, включени в групата. При клик върху ID те се отбелязват върху спектъра на текущия времеви блок.',
        ],
        [
          'Energy %',
          'Дял от RMS² енергията на честотната лента, представен от пиковете на конкретната група. Дяловете на различни групи могат да се припокриват и не бива да се сумират.',
        ],
        [
          'P / R',
          'За Independent се показва P (Priority Score); за Related — R (Review Interest Score). Двете оценки са от 0 до 100, но имат различен смисъл и не се сравняват директно.',
        ],
        [
          'P — Priority Score',
          'Приоритет за независима група: отчита енергия, структурна убедителност, нов енергиен принос и различимост от други групи.',
        ],
        [
          'R — Review Interest Score',
          'Интерес за проверка на свързана група: отчита структурна убедителност, енергия и непокрито групирано съдържание. Не е вероятност за дефект.',
        ],
        [
          'Flag / Flags',
          'Обозначава група със значима непокрита енергия според прага на Stage 6.2A. „!“ е сигнал за преглед, а не диагноза или аларма за машината.',
        ],
        [
          'Score rank / Selection order',
          'Score rank е мястото в отделната класация по P или R. Selection order е редът, в който независимата група е избрана за енергийното покритие; не е диагностичен ранг.',
        ],
        [
          'Allocated increment',
          'Допълнителният уникален енергиен дял, който независимата група внася при включването ѝ. За Related не се добавя нова енергия.',
        ],
        [
          'Uncovered after selection',
          'Енергия от групата извън окончателния набор независими пикове, използвана за откриване на интерпретации, заслужаващи проверка.',
        ],
        [
          'Quality / Structural / Evidence',
          'Оценки за структурната закономерност и наличните свидетелства за групата; Quality е нормализирана комбинирана оценка от Stage 6.2B.',
        ],
        [
          'Energy / Incremental / Separation / Uncovered scores',
          'Нормализирани компоненти за енергийна значимост, допълнителен принос, различимост от други групи и непокрит енергиен дял. Използват се за P и R.',
        ],
        [
          'Analyze ASA',
          'Изпълнява анализа върху целия WAV запис според настройките за блок, припокриване, честотна лента и A/V/D. Спектърът отгоре може да показва само текущия времеви блок.',
        ],
        [
          'A / V / D',
          'Ускорение / скорост / преместване — избрана измервателна величина. RMS е средноквадратична ефективна стойност; Hz е честота; Δf е честотна стъпка.',
        ],
        [
          'Markers',
          'Пунктирните линии показват измерените честоти на пиковете от избраната група; не означават, че амплитудите в текущия блок съвпадат със средните за целия запис. Повторен клик върху групата ги премахва.',
        ],
      ],
    },
  ] satisfies { heading: string; terms: [string, string][] }[],
};

/**
 * The recorder's texts that follow the interface language: the statistics note once every block is
 * counted and the table comes over, and the hints beside a refusal of a recording too large for one
 * job (their places for values as step_hint_text fills them).
 */
export const RECORDER_LANGUAGE_TEXTS = language_texts({
  bg: {
    preparingTable: 'подготовка на таблицата…',
    stepHint:
      'Стъпката се определя от Настройки (⚙) → „Припокриване“ и „Времевия блок“; за този запис: припокриване до {overlap} %.',
    stepHintBlock:
      'Стъпката се определя от Настройки (⚙) → „Припокриване“ и „Времевия блок“; за този запис: блок {block}, припокриване до {overlap} %.',
    stepHintNone:
      'Стъпката се определя от Настройки (⚙) → „Припокриване“ и „Времевия блок“; този запис не се побира при никоя от тях — използвайте по-къс запис.',
  },
  en: {
    preparingTable: 'preparing the table…',
    stepHint:
      'The step follows from Settings (⚙) → “Припокриване” (overlap) and “Времевия блок” (block size); this recording fits with an overlap of at most {overlap} %.',
    stepHintBlock:
      'The step follows from Settings (⚙) → “Припокриване” (overlap) and “Времевия блок” (block size); this recording fits with block {block} and an overlap of at most {overlap} %.',
    stepHintNone:
      'The step follows from Settings (⚙) → “Припокриване” (overlap) and “Времевия блок” (block size); no setting fits this recording — use a shorter recording.',
  },
});
