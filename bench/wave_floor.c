/* The floor for `kiv wave`: the same job without a circuit solve, as plainly
 * as C and FFTW allow. Reads the samples of a circuit file's hakei section
 * with strtod, transforms them forward and back with FFTW, and writes the
 * waveform CSV (index, time, input, output re, output im) with printf.
 *
 *   kiv_wave_floor FILE OUT.csv
 *
 * Lines before "begin hakei" are skipped; in the section, "sampling_period"
 * sets the period and every other line up to "end" is a sample. */
#include <fftw3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { MAX_SAMPLES = 100000, LINE_BYTES = 1024 };

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: kiv_wave_floor FILE OUT.csv\n");
    return 2;
  }
  FILE *in = fopen(argv[1], "r");
  FILE *out = fopen(argv[2], "w");
  if (in == NULL || out == NULL) {
    perror("kiv_wave_floor");
    return 1;
  }
  static double samples[MAX_SAMPLES];
  int n = 0;
  int in_section = 0;
  double period = 0.0;
  char line[LINE_BYTES];
  while (fgets(line, sizeof line, in) != NULL) {
    if (!in_section) {
      in_section = strncmp(line, "begin hakei", 11) == 0;
    } else if (strncmp(line, "end", 3) == 0) {
      break;
    } else if (strncmp(line, "sampling_period", 15) == 0) {
      period = strtod(line + 15, NULL);
    } else if (n < MAX_SAMPLES) {
      samples[n++] = strtod(line, NULL);
    }
  }
  fclose(in);
  if (n == 0) {
    fprintf(stderr, "kiv_wave_floor: no samples\n");
    return 1;
  }

  fftw_complex *data = fftw_alloc_complex((size_t)n);
  fftw_plan forward = fftw_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
  fftw_plan backward = fftw_plan_dft_1d(n, data, data, FFTW_BACKWARD, FFTW_ESTIMATE);
  for (int i = 0; i < n; ++i) {
    data[i][0] = samples[i];
    data[i][1] = 0.0;
  }
  fftw_execute(forward);
  fftw_execute(backward);

  fprintf(out, "index,time_us,input,output_re,output_im\n");
  for (int i = 0; i < n; ++i) {
    fprintf(out, "%d,%.17g,%.17g,%.17g,%.17g\n", i, (double)i * period, samples[i],
            data[i][0] / n, data[i][1] / n);
  }
  fftw_destroy_plan(forward);
  fftw_destroy_plan(backward);
  fftw_free(data);
  return fclose(out) == 0 ? 0 : 1;
}
