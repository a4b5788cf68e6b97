// The page's elements by id, and the body's feature flags ("1" on, "0" off) that the features
// answer and the sections set.
export const $ = (id) => document.getElementById(id);
export const flagOn = (attr) => document.body.getAttribute(attr) === '1';
export const flagNotOff = (attr) => document.body.getAttribute(attr) !== '0';
