// Fast Fourier transforms of any length over FFTW 3: unnormalised complex transforms (forward
// e^-j, inverse e^+j) run in place, or from one SIMD-aligned buffer into another, with the same
// results. Plans are made once per length and direction with FFTW_ESTIMATE and shared by every
// thread (the planner is made thread-safe); executing a plan is thread-safe.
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
  // Transforms `in` into `out` (two buffers of this length), bit for bit as execute(in) would;
  // `in` is left undefined. Spares the copies of an in-place transform where the out-of-place
  // plan does the same arithmetic (checked when the plan is made).
  void execute(ComplexBuffer& in, ComplexBuffer& out) const;

  ~ComplexFft();
  ComplexFft(const ComplexFft&) = delete;
  ComplexFft& operator=(const ComplexFft&) = delete;

 private:
  ComplexFft(std::size_t n, void* plan, void* apart) : n_(n), plan_(plan), apart_(apart) {}
  std::size_t n_;
  void* plan_;
  void* apart_;  // the out-of-place plan, or null when it would not give the same bits
};

}  // namespace korvane::recorder
