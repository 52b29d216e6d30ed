// Fast Fourier transforms of any length over FFTW 3: unnormalised complex transforms (forward
// e^-j, inverse e^+j) run in place on SIMD-aligned buffers. Plans are made once per length and
// direction with FFTW_ESTIMATE and shared by every thread (the planner is made thread-safe);
// executing a plan is thread-safe.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>

namespace korvane::recorder {

// N complex doubles, SIMD-aligned, zeroed at creation.
class ComplexBuffer {
 public:
  ComplexBuffer() = default;
  explicit ComplexBuffer(std::size_t n);
  ~ComplexBuffer();
  ComplexBuffer(ComplexBuffer&& other) noexcept;
  ComplexBuffer& operator=(ComplexBuffer&& other) noexcept;
  ComplexBuffer(const ComplexBuffer&) = delete;
  ComplexBuffer& operator=(const ComplexBuffer&) = delete;

  std::size_t size() const { return n_; }
  std::complex<double>* data() { return data_; }
  const std::complex<double>* data() const { return data_; }
  std::complex<double>& operator[](std::size_t i) { return data_[i]; }
  const std::complex<double>& operator[](std::size_t i) const { return data_[i]; }

 private:
  std::complex<double>* data_ = nullptr;
  std::size_t n_ = 0;
};

enum class FftDirection { Forward, Inverse };

// A complex transform of one length and direction.
class ComplexFft {
 public:
  // The shared plan for `n` (at least 1) and `direction`.
  static std::shared_ptr<const ComplexFft> get(std::size_t n, FftDirection direction);

  std::size_t size() const { return n_; }
  // Transforms `buffer` (of this length, from ComplexBuffer) in place.
  void execute(ComplexBuffer& buffer) const;

  ~ComplexFft();
  ComplexFft(const ComplexFft&) = delete;
  ComplexFft& operator=(const ComplexFft&) = delete;

 private:
  ComplexFft(std::size_t n, void* plan) : n_(n), plan_(plan) {}
  std::size_t n_;
  void* plan_;
};

}  // namespace korvane::recorder
