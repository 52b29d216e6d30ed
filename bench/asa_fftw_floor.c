/* The floor of the ASA benchmark: the block spectra of an AVV-711 recording's first CHANNELS
 * channels in the plainest way, on one thread. The file is mapped; each block of BLOCK frames,
 * every STEP frames (the last one ending at the recording's end), loses its mean, takes the
 * periodic Hann window and one FFTW r2c transform (FFTW_ESTIMATE), and |X|² of every bin is
 * summed, which is printed so that nothing is left out.
 *
 *     asa_fftw_floor FILE BLOCK STEP CHANNELS
 */
#include <fcntl.h>
#include <fftw3.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static uint32_t u32_at(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const size_t n = strtoul(argv[2], NULL, 10), step = strtoul(argv[3], NULL, 10), used = strtoul(argv[4], NULL, 10);
  const int fd = open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return 1;
  const unsigned char* file = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (file == MAP_FAILED) return 1;
  /* The RIFF chunks: the channel count from "fmt ", the samples from "data". */
  size_t at = 12, channels = 0, data = 0, bytes = 0;
  while (at + 8 <= (size_t)st.st_size) {
    const uint32_t size = u32_at(file + at + 4);
    if (memcmp(file + at, "fmt ", 4) == 0) channels = file[at + 10] | file[at + 11] << 8;
    if (memcmp(file + at, "data", 4) == 0) {
      data = at + 8;
      bytes = size;
      break;
    }
    at += 8 + size + (size & 1);
  }
  if (!channels || !data || used > channels) return 1;
  const float* samples = (const float*)(file + data);
  const size_t frames = bytes / (4 * channels);
  if (frames < n) return 1;
  const size_t blocks = (frames - n + step - 1) / step + 1;

  double* in = fftw_malloc(sizeof(double) * n);
  fftw_complex* out = fftw_malloc(sizeof(fftw_complex) * (n / 2 + 1));
  double* window = malloc(sizeof(double) * n);
  for (size_t k = 0; k < n; ++k) window[k] = 0.5 - 0.5 * cos(2.0 * M_PI * (double)k / (double)n);
  const fftw_plan plan = fftw_plan_dft_r2c_1d((int)n, in, out, FFTW_ESTIMATE);
  double total = 0.0;
  for (size_t b = 0; b < blocks; ++b) {
    const size_t start = b * step < frames - n ? b * step : frames - n;
    for (size_t c = 0; c < used; ++c) {
      const float* x = samples + start * channels + c;
      double mean = 0.0;
      for (size_t k = 0; k < n; ++k) mean += x[k * channels];
      mean /= (double)n;
      for (size_t k = 0; k < n; ++k) in[k] = (x[k * channels] - mean) * window[k];
      fftw_execute(plan);
      for (size_t k = 0; k <= n / 2; ++k) total += out[k][0] * out[k][0] + out[k][1] * out[k][1];
    }
  }
  printf("%zu blocks, %zu channels, sum of |X|^2 %.6g\n", blocks, used, total);
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(out);
  free(window);
  return 0;
}
