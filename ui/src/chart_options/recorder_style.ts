// The look the recorder's charts share: the colour of their axis labels, faint split lines, and
// plot areas that keep the margins given.

export const AXIS_LABEL_COLOUR = '#8996a8';
export const FAINT_SPLIT_LINE = { lineStyle: { color: 'rgba(137, 150, 168, 0.18)' } };

// Every recorder chart's plot areas keep the margins given (their axis labels fit in them): the
// library's own fitting of the labels, a second layout of every axis on each drawing, is off.
export const KEEP_MARGINS = { outerBoundsMode: 'none' } as const;
