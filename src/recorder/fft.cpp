#include "recorder/fft.h"

#include <fftw3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace korvane::recorder {
namespace {

static_assert(sizeof(std::complex<double>) == sizeof(fftw_complex));

// Plans kept for reuse; a plan evicted while in use lives on with its users.
constexpr std::size_t kCachedPlans = 32;

std::mutex& planner_mutex() {
  static std::mutex m;
  return m;
}

void init_fftw_threads() {
  static std::once_flag once;
  std::call_once(once, [] { fftw_make_planner_thread_safe(); });
}

struct PlanCache {
  using Key = std::pair<std::size_t, int>;
  std::map<Key, std::shared_ptr<const ComplexFft>> plans;
  std::list<Key> order;  // least recently used first
};

// The out-of-place plan of the in-place `plan`, when it does the same arithmetic. The planner
// often picks the same codelets in the same order for both, the in-place plan copying through a
// buffer; different arithmetic shows in the bits of a transform of random data, which both
// plans make here. Called with the planner lock held.
fftw_plan same_out_of_place_plan(fftw_plan plan, std::size_t n, int sign) {
  ComplexBuffer in(n), out(n), reference(n);
  auto* a = reinterpret_cast<fftw_complex*>(in.data());
  auto* b = reinterpret_cast<fftw_complex*>(out.data());
  fftw_plan apart = fftw_plan_dft_1d(static_cast<int>(n), a, b, sign, FFTW_ESTIMATE);
  if (!apart) return nullptr;
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto random = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) * 0x1p-53 - 0.5;
  };
  for (std::size_t i = 0; i < n; ++i) reference[i] = in[i] = {random(), random()};
  auto* r = reinterpret_cast<fftw_complex*>(reference.data());
  fftw_execute_dft(plan, r, r);
  fftw_execute_dft(apart, a, b);
  if (std::memcmp(out.data(), reference.data(), n * sizeof(fftw_complex)) == 0) return apart;
  fftw_destroy_plan(apart);
  return nullptr;
}

}  // namespace

ComplexBuffer::ComplexBuffer(std::size_t n) : n_(n) {
  if (n == 0) return;
  if (n > SIZE_MAX / sizeof(fftw_complex)) throw std::bad_alloc();
  auto* p = fftw_alloc_complex(n);
  if (!p) throw std::bad_alloc();
  data_ = reinterpret_cast<std::complex<double>*>(p);
  for (std::size_t i = 0; i < n; ++i) data_[i] = {0.0, 0.0};
}

ComplexBuffer::~ComplexBuffer() {
  if (data_) fftw_free(data_);
}

ComplexBuffer::ComplexBuffer(ComplexBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), n_(std::exchange(other.n_, 0)) {}

ComplexBuffer& ComplexBuffer::operator=(ComplexBuffer&& other) noexcept {
  if (this != &other) {
    if (data_) fftw_free(data_);
    data_ = std::exchange(other.data_, nullptr);
    n_ = std::exchange(other.n_, 0);
  }
  return *this;
}

std::shared_ptr<const ComplexFft> ComplexFft::get(std::size_t n, FftDirection direction) {
  if (n == 0 || n > static_cast<std::size_t>(INT32_MAX)) throw std::invalid_argument("FFT length out of range");
  init_fftw_threads();
  static PlanCache cache;
  const PlanCache::Key key{n, direction == FftDirection::Forward ? FFTW_FORWARD : FFTW_BACKWARD};
  std::shared_ptr<const ComplexFft> evicted;  // released after the lock: its destructor locks too
  std::unique_lock lock(planner_mutex());
  if (auto it = cache.plans.find(key); it != cache.plans.end()) {
    cache.order.remove(key);
    cache.order.push_back(key);
    return it->second;
  }
  // FFTW_ESTIMATE leaves the arrays untouched; an aligned buffer makes the plan fit every
  // ComplexBuffer.
  ComplexBuffer probe(n);
  auto* buf = reinterpret_cast<fftw_complex*>(probe.data());
  fftw_plan plan = fftw_plan_dft_1d(static_cast<int>(n), buf, buf, key.second, FFTW_ESTIMATE);
  if (!plan) throw std::runtime_error("FFTW could not plan a transform of length " + std::to_string(n));
  std::shared_ptr<const ComplexFft> fft(new ComplexFft(n, plan, same_out_of_place_plan(plan, n, key.second)));
  cache.plans.emplace(key, fft);
  cache.order.push_back(key);
  if (cache.order.size() > kCachedPlans) {
    auto old = cache.plans.find(cache.order.front());
    evicted = std::move(old->second);
    cache.plans.erase(old);
    cache.order.pop_front();
  }
  lock.unlock();
  return fft;
}

ComplexFft::~ComplexFft() {
  std::lock_guard lock(planner_mutex());
  fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  if (apart_) fftw_destroy_plan(static_cast<fftw_plan>(apart_));
}

void ComplexFft::execute(ComplexBuffer& buffer) const {
  if (buffer.size() != n_) throw std::invalid_argument("FFT buffer length does not match its plan");
  auto* p = reinterpret_cast<fftw_complex*>(buffer.data());
  fftw_execute_dft(static_cast<fftw_plan>(plan_), p, p);
}

void ComplexFft::execute(ComplexBuffer& in, ComplexBuffer& out) const {
  if (in.size() != n_ || out.size() != n_) throw std::invalid_argument("FFT buffer length does not match its plan");
  if (in.data() == out.data()) throw std::invalid_argument("FFT buffers must be distinct");
  if (!apart_) {
    std::copy(in.data(), in.data() + n_, out.data());
    execute(out);
    return;
  }
  fftw_execute_dft(static_cast<fftw_plan>(apart_), reinterpret_cast<fftw_complex*>(in.data()),
                   reinterpret_cast<fftw_complex*>(out.data()));
}

}  // namespace korvane::recorder
