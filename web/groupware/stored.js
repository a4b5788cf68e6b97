// `storedVersion(kind, collection, href)`: the item as the appliance now stores it. The gateway
// reads whole collections, not single items, so the collection of that kind (`tasks`, `notes`,
// …) is read and the item picked out; one that is not there fails with the code `notFound`.
import { api } from './context.js';
import { requestError } from './errors.js';

export async function storedVersion(kind, collection, href) {
  const answer = await api('/api/groupware/' + kind + '?collection=' + encodeURIComponent(collection));
  const items = answer && Array.isArray(answer[kind]) ? answer[kind] : [];
  const item = items.find((i) => i && i.href === href);
  if (!item) throw requestError(404, { error: 'notFound' });
  return item;
}
