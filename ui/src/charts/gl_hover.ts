// Hovering a 3D chart: the library picks what is under the pointer and dispatches the hover (the
// tooltip, the chart's mouse events) at every pointer move, several in a frame when the pointer is
// fast or the frames are long. Here a 3D layer takes the moves of a frame once, at the chart's next
// frame (after its camera has moved for them), for the pointer's latest place; a move still to be
// taken when the pointer leaves the chart is dropped.

import LayerGL from 'echarts-gl/lib/core/LayerGL';

type Handler = () => void;
interface Layer {
  zr: {
    animation: { on(event: 'frame', handler: Handler): void; off(event: 'frame', handler: Handler): void };
    on(event: 'globalout', handler: Handler): void;
    off(event: 'globalout', handler: Handler): void;
    wakeUp(): void;
  };
  _disposed?: boolean;
}

const Layer = LayerGL as unknown as { prototype: { onmousemove(this: Layer, event: unknown): void } };
const move_now = Layer.prototype.onmousemove;
// The latest move of each layer still to be taken.
const pending = new WeakMap<Layer, { event: unknown }>();

Layer.prototype.onmousemove = function (this: Layer, event: unknown) {
  const due = pending.get(this);
  if (due) {
    due.event = event;
    return;
  }
  const move = { event };
  pending.set(this, move);
  const zr = this.zr;
  const end = () => {
    zr.animation.off('frame', take);
    zr.off('globalout', end);
    if (pending.get(this) === move) pending.delete(this);
  };
  const take = () => {
    end();
    if (!this._disposed) move_now.call(this, move.event);
  };
  zr.animation.on('frame', take);
  zr.on('globalout', end);
  // A chart at rest has stopped its frames.
  zr.wakeUp();
};
