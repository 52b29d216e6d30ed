// The shape of a locale table: eight groups of interface texts, the same keys in both languages.

export interface Locale {
  app: {
    openFile: string; recentFiles: string; clearRecentFiles: string; noRecentFiles: string; status: string;
    harmonics: string; fileInfo: string; close: string; noFile: string; readWarnings: string;
    fileInformation: string; channelData: string; language: string; dragDropOpen: string; compare: string;
  };
  status: { measured: string; entered: string };
  chart: {
    horizontalAxis: string; amplitude: string; overallRms: string; frequency: string; rotationalSpeed: string;
    cursor: string; normalCursor: string; pixelAwareCursor: string; pixelAwareHint: string;
    pixelAwareUnavailable: string; copyChart: string; saveChart: string; copyClipboardTitle: string;
    savePngTitle: string; zoom: string; zoomBack: string; synchronizeCursors: string; restore: string;
    time: string; relativeCursor: string;
  };
  dialogs: { dataFiles: string; pngImage: string };
  errors: {
    noActiveChart: string; savePng: string; clipboardUnavailable: string; copyClipboard: string;
    unsupportedFormat: string; openFile: string;
  };
  comparison: {
    chartMode: string; resetView: string; waterfallControls: string; webglUnavailable: string; filesPanel: string;
    addFiles: string; clearFiles: string; noFiles: string; noSpectra: string; hideFilesPanel: string;
    showFilesPanel: string;
  };
  recorderAsaOverlay: {
    mode: string; linear: string; peak: string; frequency: string; zoom: string; zoomBack: string; restore: string;
  };
  rucd: {
    bode: string; nyquist: string; component: string; phase: string; real: string; imaginary: string;
    resonanceAnalysis: string; analysisChannel: string; findPeak: string; peak: string; peakCandidate: string;
    noPeaks: string; noPeakSelected: string; evaluateResonance: string; confidence: string; confidenceLow: string;
    confidenceMedium: string; confidenceHigh: string; phaseMonotonicity: string; maxPhaseSlope: string;
    fitRecommended: string; fitNotRecommended: string; circleFit: string; calculateCircleFit: string;
    fitPoints: string; measuredPeak: string; resonance: string; resonanceAmplitude: string; resonancePhase: string;
    estimatedDamping: string; fitError: string; circleFitPhaseSlopeAgreement: string; fitExcellent: string;
    fitGood: string; fitFair: string; fitPoor: string; circleFitWaiting: string; runCircleFitHint: string;
    unknownParameterForFit: string; fitData: string; fittedCircle: string; circleCenter: string;
  };
}
