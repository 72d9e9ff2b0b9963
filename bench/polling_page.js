// The window benchmark's second baseline: the reference page's own scripts, making the same
// calls through the same bridge on the same timers, with nothing drawn. host_bench.py loads
// this in place of the graph library (without it the history draws no graph) and keeps the
// panels out of layout; every panel counts as on screen, as the reference page's all are in
// the benchmark's window, so the busiest processes are asked for as often.
(function () {
  'use strict';
  window.IntersectionObserver = function (callback) {
    this.observe = function (target) {
      setTimeout(function () {
        callback([{target: target, isIntersecting: true}]);
      }, 0);
    };
    this.unobserve = this.disconnect = function () {};
  };
})();
