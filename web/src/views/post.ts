// Post-match results.
import { t } from '../locale'
import { factionPictures, resultDelta, resultDuration } from '../records'
import type { MatchResult, ResultPlayer } from '../records'
import type { ViewContext } from './context'
import { MAX_HEADS, avatarUrl, clock, modeLabel, signedText } from './helpers'
import { grouped } from '../locale'

interface Sides {
  own: Partial<ResultPlayer>
  allies: ResultPlayer[]
  opponents: ResultPlayer[]
}

export function sides(r: MatchResult, me: string): Sides {
  const players = r.players ?? []
  const found = players.find((p) => !p.isBot && p.name === me)
  const own: Partial<ResultPlayer> = found ?? {}
  const team = own.team
  const known = team !== undefined && team !== null
  const allies = known ? players.filter((p) => p !== found && p.name !== me && p.team === team) : []
  const opponents = players.filter((p) => p !== found && !allies.includes(p))
  return { own, allies, opponents }
}

const NO_RESULT: MatchResult = { matchId: '', mode: '', map: '' }

function botPicture(faction: string | null | undefined): string {
  const key = typeof faction === 'string' ? faction.toLowerCase() : ''
  return Object.hasOwn(factionPictures, key) ? factionPictures[key]! : factionPictures.villagers!
}

export function postView(x: ViewContext) {
  const { s, c, player } = x
  const r: MatchResult = s.post ?? NO_RESULT
  const me = x.name
  const { own, allies, opponents } = sides(r, me)
  const won = r.winner === true
  const rpNow = typeof player.points === 'number' ? player.points : typeof r.points === 'number' ? r.points : 0
  const change = resultDelta(r)

  const desc = [
    `${t(r.ranked ? 'mode.ranked' : 'mode.casual')} ${modeLabel(r.mode)}`.trim(),
    c.mapName(r.map).toUpperCase(),
    clock(resultDuration(r) * 1000),
  ]
  if (opponents.length > 0) desc.push(t('post.vs', { names: opponents.slice(0, MAX_HEADS).map((p) => p.name).join(', ').toUpperCase() }))

  const ordered: Array<{ p: Partial<ResultPlayer>; own: boolean }> = allies.map((p) => ({ p, own: false }))
  ordered.splice(Math.min(1, allies.length), 0, { p: own, own: true })
  const cards = ordered.slice(0, MAX_HEADS).map(({ p, own: isOwn }, i) => card(p, isOwn, i, { won, me, ranked: !!r.ranked }))

  const rpLabel = r.ranked ? t('common.rp', { n: signedText(change) }) : t('mode.casual')
  const rpColor = r.ranked ? (change > 0 ? '#55ff55' : '#ff6a4d') : '#9a9fc1'
  const rpLine = r.ranked
    ? `${String(player.rank || t('home.unranked')).toUpperCase()} · ${grouped(rpNow - change)} → ${grouped(rpNow)}`
    : x.rankedOn
      ? t('post.unrated')
      : t('home.ladderSoon')

  return {
    postBg: won
      ? 'radial-gradient(70% 60% at 50% 30%, #2a160c 0%, #0d0305 100%)'
      : 'radial-gradient(70% 60% at 50% 30%, #1a1a26 0%, #08070b 100%)',
    // An absent part is left out with its separator.
    postDesc: desc.filter((part) => part !== '').join(' · '),
    postTitle: won ? t('post.victory') : t('post.defeat'),
    postTitleFill: won
      ? 'linear-gradient(180deg, #fef481 0%, #fbeb3c 30%, #f19a0f 66%, #dd6003 100%)'
      : 'linear-gradient(180deg, #e7e9f5 0%, #b7bcd6 40%, #8a5a6a 75%, #6a2a2a 100%)',
    postTitleFilter: won
      ? 'drop-shadow(5px 5px 0 #380000) drop-shadow(0 0 40px rgba(221,96,3,.45))'
      : 'drop-shadow(5px 5px 0 #000) drop-shadow(0 0 40px rgba(168,50,30,.35))',
    postCards: cards,
    postRpLabel: rpLabel,
    postRpColor: rpColor,
    postRpLine: rpLine,
    postPlayAgain: t('post.playAgain'),
    postContinue: t('common.continue'),
    onPostPlayAgain: () => c.playAgain(),
    onPostContinue: () => c.closeResult(),
  }
}

function card(p: Partial<ResultPlayer>, own: boolean, position: number, o: { won: boolean; me: string; ranked: boolean }) {
  const name = p.name || o.me
  const faction = typeof p.faction === 'string' ? p.faction.toLowerCase() : ''
  let stat = faction ? t(`faction.${faction}`) : '—'
  if (o.ranked && typeof p.delta === 'number') stat += ' · ' + t('common.rp', { n: signedText(p.delta) })
  return {
    name,
    own,
    head: p.isBot ? botPicture(p.faction) : avatarUrl(name, 64),
    headSize: own ? 100 : 80,
    height: own ? 360 : 320,
    bg: o.won ? 'linear-gradient(180deg, #2a2016 0%, #16131a 100%)' : 'linear-gradient(180deg, #1e1a24 0%, #121117 100%)',
    ring: own
      ? o.won
        ? '0 0 0 3px #f19a0f, 0 0 0 6px #380000, 0 0 50px rgba(241,154,15,.35)'
        : '0 0 0 3px #8a8fb0, 0 0 0 6px #0b0a0f'
      : '0 0 0 3px #0b0a0f',
    tag: own ? t('common.you') : p.isBot ? t('common.bot') : t('post.ally'),
    tagColor: own ? (o.won ? '#fef481' : '#cfd3e8') : '#9a9fc1',
    nameColor: own && o.won ? '#fef481' : '#e7e9f5',
    stat,
    animation: `vdh-rise .45s ease-out ${(0.15 + 0.1 * position).toFixed(2)}s both`,
  }
}
