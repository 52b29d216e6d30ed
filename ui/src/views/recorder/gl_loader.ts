// Loads the charting library's 3D extension once per page; a failed load is tried again on the
// next request.

let loading: Promise<void> | null = null;

export function load_gl(): Promise<void> {
  if (!loading) {
    loading = import('./gl_parts').then(
      () => undefined,
      (error) => {
        loading = null;
        throw error;
      },
    );
  }
  return loading;
}

// Asks a fresh canvas for a WebGL context and releases the test context at once; without one it
// fails with `message`.
export function check_webgl(message = 'WebGL не е наличен.'): void {
  const canvas = document.createElement('canvas');
  const gl = canvas.getContext('webgl');
  if (!gl) throw new Error(message);
  gl.getExtension('WEBGL_lose_context')?.loseContext();
}
