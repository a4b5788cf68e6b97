// The VPN readout's numbers as text: a throughput as value and unit, and a session's uptime as
// hours, minutes and seconds.
export default {
  // bits per second: one decimal in Mb/s from 1,000,000, whole kb/s from 1,000, else "0" Mb/s.
  rate(bps, lang) {
    const n = Number(bps) || 0;
    if (n >= 1e6) {
      const text = (n / 1e6).toFixed(1);
      return { value: lang === 'it' ? text.replace('.', ',') : text, unit: 'Mb/s' };
    }
    if (n >= 1e3) return { value: String(Math.round(n / 1e3)), unit: 'kb/s' };
    return { value: '0', unit: 'Mb/s' };
  },

  // whole seconds as HH:MM:SS; hours take more digits when needed, negatives count as 0.
  uptime(seconds) {
    const total = Math.max(0, Math.floor(Number(seconds) || 0));
    const two = (n) => String(n).padStart(2, '0');
    return two(Math.floor(total / 3600)) + ':' + two(Math.floor(total / 60) % 60) + ':' + two(total % 60);
  },
};
