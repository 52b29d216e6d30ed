// Theme modes, the resolved theme and the two chart themes given to ECharts.

import type { ResolvedTheme, ThemeMode } from '../types/measurement';

export function resolve_theme(mode: ThemeMode, systemPrefersDark: boolean): ResolvedTheme {
  if (mode === 'system') return systemPrefersDark ? 'dark' : 'light';
  return mode;
}

interface ThemeColours {
  background: string;
  text: string;
  title: string;
  legend: string;
  tooltipBackground: string;
  tooltipBorder: string;
  tooltipText: string;
  axisLine: string;
  axisLabel: string;
  splitLine: string;
  minorSplitLine: string;
  toolboxBorder: string;
  sliderBackground: string;
  sliderFiller: string;
  sliderBorder: string;
  sliderText: string;
  dataLine: string;
  dataArea: string;
  selectedLine: string;
  selectedArea: string;
  handleFill: string;
  handleBorder: string;
  moveHandle: string;
}

const COLOURS: Record<ResolvedTheme, ThemeColours> = {
  light: {
    background: '#ffffff',
    text: '#555555',
    title: '#0f0f0f',
    legend: '#555555',
    tooltipBackground: 'rgba(255,255,255,0.96)',
    tooltipBorder: '#c9ced6',
    tooltipText: '#0f0f0f',
    axisLine: '#8b929b',
    axisLabel: '#555555',
    splitLine: '#e3e6ea',
    minorSplitLine: '#eef0f2',
    toolboxBorder: '#555555',
    sliderBackground: '#f6f7f9',
    sliderFiller: 'rgba(80,112,221,0.18)',
    sliderBorder: '#c9ced6',
    sliderText: '#555555',
    dataLine: '#9aa3ad',
    dataArea: '#d8dde6',
    selectedLine: '#5070dd',
    selectedArea: '#aebdeb',
    handleFill: '#ffffff',
    handleBorder: '#7e8996',
    moveHandle: '#aeb5bd',
  },
  dark: {
    background: '#252b32',
    text: '#c1c7cf',
    title: '#e8ebef',
    legend: '#c1c7cf',
    tooltipBackground: 'rgba(35,41,48,0.97)',
    tooltipBorder: '#596472',
    tooltipText: '#e8ebef',
    axisLine: '#7d8793',
    axisLabel: '#c1c7cf',
    splitLine: '#3c454f',
    minorSplitLine: '#333b44',
    toolboxBorder: '#c1c7cf',
    sliderBackground: '#2b3138',
    sliderFiller: 'rgba(119,167,255,0.22)',
    sliderBorder: '#596472',
    sliderText: '#c1c7cf',
    dataLine: '#737d88',
    dataArea: '#414a55',
    selectedLine: '#77a7ff',
    selectedArea: '#526b91',
    handleFill: '#303740',
    handleBorder: '#969faa',
    moveHandle: '#737d88',
  },
};

/** The tooltip's colours in `theme`: those of the 2D charts' theme, for the charts drawn without
 * it (the 3D ones) too. */
export function chart_tooltip_style(theme: ResolvedTheme) {
  const c = COLOURS[theme];
  return { backgroundColor: c.tooltipBackground, borderColor: c.tooltipBorder, textStyle: { color: c.tooltipText } };
}

export const CHART_THEME_NAMES: Record<ResolvedTheme, string> = { light: 'korvane-light', dark: 'korvane-dark' };

export function chart_theme(theme: ResolvedTheme): Record<string, unknown> {
  const c = COLOURS[theme];
  const axis = {
    axisLine: { lineStyle: { color: c.axisLine } },
    axisTick: { lineStyle: { color: c.axisLine } },
    axisLabel: { color: c.axisLabel },
    nameTextStyle: { color: c.axisLabel },
    splitLine: { lineStyle: { color: [c.splitLine] } },
  };
  return {
    backgroundColor: c.background,
    textStyle: { color: c.text },
    title: { textStyle: { color: c.title } },
    legend: { textStyle: { color: c.legend } },
    tooltip: chart_tooltip_style(theme),
    valueAxis: { ...axis, minorSplitLine: { lineStyle: { color: c.minorSplitLine } } },
    logAxis: { ...axis, minorSplitLine: { lineStyle: { color: c.minorSplitLine } } },
    categoryAxis: axis,
    toolbox: { iconStyle: { borderColor: c.toolboxBorder } },
    dataZoom: {
      backgroundColor: c.sliderBackground,
      fillerColor: c.sliderFiller,
      borderColor: c.sliderBorder,
      textStyle: { color: c.sliderText },
      dataBackground: { lineStyle: { color: c.dataLine }, areaStyle: { color: c.dataArea } },
      selectedDataBackground: { lineStyle: { color: c.selectedLine }, areaStyle: { color: c.selectedArea } },
      handleStyle: { color: c.handleFill, borderColor: c.handleBorder },
      moveHandleStyle: { color: c.moveHandle },
    },
  };
}
