#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/engine/native_engine.h"
#include "testing/live_engine_harness.h"
#include "testing/test_fonts.h"

namespace quillix {
namespace {

using testing::LiveEngineHarness;

class RepairOnTheBundle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useTestFonts(); }
};

void type(NativeEngine& engine, std::string_view keys) {
  for (char key : keys) engine.key(static_cast<unsigned char>(key), 0);
}

std::vector<InputCandidate> repairRows(NativeEngine& engine) {
  auto rows = engine.candidateBatch(0, 36, false, 256);
  std::erase_if(rows, [](const InputCandidate& row) { return !row.pinyinRepair; });
  return rows;
}

TEST_F(RepairOnTheBundle, AMistypedEverydayWordOffersItsRepairAndChoosingItCommitsIt) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());
  type(*engine, "zhognguo");
  const auto rows = repairRows(*engine);
  const auto found = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.text == "中国"; });
  ASSERT_NE(found, rows.end());
  EXPECT_EQ(found->pinyinRepair, "zhongguo");
  EXPECT_EQ(engine->chooseCandidate(*found), "中国");
  EXPECT_EQ(engine->rawInput(), "");
  EXPECT_EQ(engine->preedit(), "");
}

TEST_F(RepairOnTheBundle, LettersTheBridgeSpellsInFullGetNoRepairRows) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());
  for (const std::string letters : {"zhongguo", "nihao", "women"}) {
    type(*engine, letters);
    EXPECT_TRUE(repairRows(*engine).empty()) << letters;
    engine->clear();
  }
}

// The repair rows of mistyped words and sentences, each field as the engine
// gives it, in order: work saved on the probes must leave them unchanged.
TEST_F(RepairOnTheBundle, RepairRowsOfMistypedInputStayAsTheyWere) {
  struct Case {
    std::string_view letters;
    std::string_view rows;  // text|reading|repaired spelling|index, one row a line
  };
  const Case cases[] = {
      {"zhognguo",
       "中国|zhong guo|zhongguo|-50000\n"
       "种过|zhong guo|zhongguo|-50001\n"
       "众多|zhong duo|zhongduo|-50017\n"
       "中所|zhong suo|zhongsuo|-50027\n"
       "忠果|zhong guo|zhongguo|-50002\n"
       "重活|zhong huo|zhonghuo|-50012\n"
       "重作|zhong zuo|zhongzuo|-50024\n"
       "中扩|zhong kuo|zhongkuo|-50040\n"
       "重负哦|zhong fu o|zhongfuo|-50020\n"
       "重获|zhong huo|zhonghuo|-50013\n"
       "重挫|zhong cuo|zhongcuo|-50031\n"
       "中哦|zhong o|zhongo|-50051\n"
       "重托|zhong tuo|zhongtuo|-50032\n"
       "中午哦|zhong wu o|zhongwuo|-50021\n"
       "终于哦|zhong yu o|zhongyuo|-50023\n"
       "终须哦|zhong xu o|zhongxuo|-50022\n"},
      {"nihoa",
       "你好|ni hao|nihao|-50006\n"
       "你哦啊|ni o a|nioa|-50002\n"
       "你好啊|ni hao a|nihaoa|-50000\n"
       "逆号|ni hao|nihao|-50007\n"
       "你后啊|ni hou a|nihoua|-50004\n"
       "你和哦啊|ni he o a|niheoa|-50003\n"
       "你或啊|ni huo a|nihuoa|-50001\n"
       "你哈|ni ha|niha|-50005\n"
       "你哦哈|ni o ha|nioha|-50008\n"},
      {"womne",
       "我们|wo men|women|-50007\n"
       "我满额|wo man e|womane|-50000\n"
       "我呢|wo ne|wone|-50006\n"
       "我么|wo me|wome|-50005\n"
       "我们额|wo men e|womene|-50001\n"
       "我木讷|wo mu ne|womune|-50004\n"
       "我米呢|wo mi ne|womine|-50002\n"
       "我莫呢|wo mo ne|womone|-50003\n"},
      {"xainzai",
       "现在|xian zai|xianzai|-50001\n"
       "先在|xian zai|xianzai|-50002\n"
       "新在|xin zai|xinzai|-50000\n"
       "先宰|xian zai|xianzai|-50003\n"
       "悬在|xuan zai|xuanzai|-50024\n"
       "见在|xian zai|xianzai|-50006\n"
       "爱你在|ai ni zai|ainizai|-50027\n"
       "先载|xian zai|xianzai|-50004\n"
       "陷在|xian zai|xianzai|-50005\n"
       "新扎你|xin za ni|xinzani|-50054\n"
       "新扎米|xin za mi|xinzami|-50053\n"
       "系你在|xi ni zai|xinizai|-50023\n"
       "爱安在|ai an zai|aianzai|-50028\n"
       "仙子啊|xian zi a|xianzia|-50056\n"
       "系恩在|xi en zai|xienzai|-50032\n"
       "选载|xuan zai|xuanzai|-50025\n"},
      {"wobuzhidoa",
       "我不知道|wo bu zhi dao|wobuzhidao|-50008\n"
       "我不知道啊|wo bu zhi dao a|wobuzhidaoa|-50000\n"
       "我不知到|wo bu zhi dao|wobuzhidao|-50007\n"
       "我不知道他|wo bu zhi dao ta|wobuzhidaota|-50024\n"
       "我不知道那|wo bu zhi dao na|wobuzhidaona|-50021\n"
       "我不知道吗|wo bu zhi dao ma|wobuzhidaoma|-50020\n"
       "我不知道吧|wo bu zhi dao ba|wobuzhidaoba|-50012\n"
       "我不知道啦|wo bu zhi dao la|wobuzhidaola|-50019\n"
       "我不知道呀|wo bu zhi dao ya|wobuzhidaoya|-50026\n"
       "我不知道爱|wo bu zhi dao ai|wobuzhidaoai|-50009\n"
       "我不知道打|wo bu zhi dao da|wobuzhidaoda|-50014\n"
       "我不知道咋|wo bu zhi dao za|wobuzhidaoza|-50027\n"
       "我不知多啊|wo bu zhi duo a|wobuzhiduoa|-50002\n"
       "我不值得哦啊|wo bu zhi de o a|wobuzhideoa|-50003\n"
       "我不知道卡|wo bu zhi dao ka|wobuzhidaoka|-50018\n"
       "我不知道哇|wo bu zhi dao wa|wobuzhidaowa|-50025\n"},
      {"jintiantianqihenhoa",
       "今天天气很好啊|jin tian tian qi hen hao a|jintiantianqihenhaoa|-50000\n"
       "今天天气很好|jin tian tian qi hen hao|jintiantianqihenhao|-50006\n"
       "今天天气很哈|jin tian tian qi hen ha|jintiantianqihenha|-50003\n"
       "今天天气很厚啊|jin tian tian qi hen hou a|jintiantianqihenhoua|-50001\n"
       "今天天气很火啊|jin tian tian qi hen huo a|jintiantianqihenhuoa|-50002\n"
       "今天天气很哦啊|jin tian tian qi hen o a|jintiantianqihenoa|-50005\n"
       "今天天气很哦哈|jin tian tian qi hen o ha|jintiantianqihenoha|-50047\n"
       "今天天气很和哦啊|jin tian tian qi hen he o a|jintiantianqihenheoa|-50004\n"
       "今天天气很好呀|jin tian tian qi hen hao ya|jintiantianqihenhaoya|-50042\n"
       "今天天气很好嘛|jin tian tian qi hen hao ma|jintiantianqihenhaoma|-50036\n"
       "今天天气很好吧|jin tian tian qi hen hao ba|jintiantianqihenhaoba|-50028\n"
       "见天天气很好啊|jian tian tian qi hen hao a|jiantiantianqihenhaoa|-50007\n"
       "今天天气啊很好啊|jin tian tian qi a hen hao a|jintiantianqiahenhaoa|-50010\n"
       "今天天气很好他|jin tian tian qi hen hao ta|jintiantianqihenhaota|-50040\n"
       "今天天气很好卡|jin tian tian qi hen hao ka|jintiantianqihenhaoka|-50034\n"
       "今天天气很好发|jin tian tian qi hen hao fa|jintiantianqihenhaofa|-50031\n"},
      {"zhongguoremin", ""},
      {"wobuzhidaozneme",
       "我不知道怎么|wo bu zhi dao zen me|wobuzhidaozenme|-50006\n"
       "我不知道呢么|wo bu zhi dao ne me|wobuzhidaoneme|-50004\n"
       "我不知道怎额么|wo bu zhi dao zen e me|wobuzhidaozeneme|-50001\n"
       "我不知道咋呢么|wo bu zhi dao za ne me|wobuzhidaozaneme|-50000\n"
       "我不知道怎么么|wo bu zhi dao zen me me|wobuzhidaozenmeme|-50044\n"
       "我不知到则么|wo bu zhi dao ze me|wobuzhidaozeme|-50005\n"
       "我不知到子呢么|wo bu zhi dao zi ne me|wobuzhidaozineme|-50002\n"
       "我不知到组呢么|wo bu zhi dao zu ne me|wobuzhidaozuneme|-50003\n"
       "我不知道怎也么|wo bu zhi dao zen ye me|wobuzhidaozenyeme|-50050\n"
       "我不知道怎了么|wo bu zhi dao zen le me|wobuzhidaozenleme|-50043\n"
       "我不知道怎则么|wo bu zhi dao zen ze me|wobuzhidaozenzeme|-50051\n"
       "我不知道怎可么|wo bu zhi dao zen ke me|wobuzhidaozenkeme|-50042\n"
       "我不知道怎呢么|wo bu zhi dao zen ne me|wobuzhidaozenneme|-50045\n"
       "我不知道怎和么|wo bu zhi dao zen he me|wobuzhidaozenheme|-50040\n"
       "我不知道怎欸么|wo bu zhi dao zen ei me|wobuzhidaozeneime|-50033\n"
       "我不知道怎测么|wo bu zhi dao zen ce me|wobuzhidaozenceme|-50031\n"},
      {"mingtianxiawjian",
       "明天下午见|ming tian xia wu jian|mingtianxiawujian|-50002\n"
       "明天小物件|ming tian xiao wu jian|mingtianxiaowujian|-50010\n"
       "明天下我见|ming tian xia wo jian|mingtianxiawojian|-50001\n"
       "明天下我将|ming tian xia wo jiang|mingtianxiawojiang|-50015\n"
       "明天下武将|ming tian xia wu jiang|mingtianxiawujiang|-50016\n"
       "明天小娃见|ming tian xiao wa jian|mingtianxiaowajian|-50008\n"
       "明天小我见|ming tian xiao wo jian|mingtianxiaowojian|-50009\n"
       "明天夏娃见|ming tian xia wa jian|mingtianxiawajian|-50000\n"
       "明天下贱|ming tian xia jian|mingtianxiajian|-50003\n"
       "明天锡瓦见|ming tian xi wa jian|mingtianxiwajian|-50004\n"
       "明天系卡我见|ming tian xi ka wo jian|mingtianxikawojian|-50039\n"
       "明天系卡物件|ming tian xi ka wu jian|mingtianxikawujian|-50040\n"
       "明天系卡瓦见|ming tian xi ka wa jian|mingtianxikawajian|-50038\n"
       "明天系吗哇见|ming tian xi ma wa jian|mingtianximawajian|-50044\n"
       "明天系吗我见|ming tian xi ma wo jian|mingtianximawojian|-50045\n"
       "明天系吗物件|ming tian xi ma wu jian|mingtianximawujian|-50046\n"},
      {"womenyiqiqucihfan",
       "我们一起去吃饭|wo men yi qi qu chi fan|womenyiqiquchifan|-50005\n"
       "我们一起去此番|wo men yi qi qu ci fan|womenyiqiqucifan|-50003\n"
       "我们一起去词翰|wo men yi qi qu ci han|womenyiqiqucihan|-50004\n"
       "我们一起去磁哈饭|wo men yi qi qu ci ha fan|womenyiqiqucihafan|-50000\n"
       "我们一起去磁壶范|wo men yi qi qu ci hu fan|womenyiqiqucihufan|-50002\n"
       "我们一起去磁盒饭|wo men yi qi qu ci he fan|womenyiqiqucihefan|-50001\n"
       "我们一起去吃盒饭|wo men yi qi qu chi he fan|womenyiqiquchihefan|-50022\n"
       "我们一起去次吃饭|wo men yi qi qu ci chi fan|womenyiqiqucichifan|-50026\n"
       "我们一起去吃哈饭|wo men yi qi qu chi ha fan|womenyiqiquchihafan|-50021\n"
       "我们一起去吃壶范|wo men yi qi qu chi hu fan|womenyiqiquchihufan|-50023\n"
       "我们一起去刺杀饭|wo men yi qi qu ci sha fan|womenyiqiqucishafan|-50041\n"
       "我们一起去此后饭|wo men yi qi qu ci hou fan|womenyiqiqucihoufan|-50035\n"
       "我们一起去磁互访|wo men yi qi qu ci hu fang|womenyiqiqucihufang|-50037\n"
       "我们一起去磁何方|wo men yi qi qu ci he fang|womenyiqiqucihefang|-50032\n"
       "我们一起去磁含钒|wo men yi qi qu ci han fan|womenyiqiqucihanfan|-50030\n"
       "我们一起去磁哈放|wo men yi qi qu ci ha fang|womenyiqiqucihafang|-50028\n"},
      {"qignwen",
       "请问|qing wen|qingwen|-50005\n"
       "亲吻|qin wen|qinwen|-50003\n"
       "轻吻|qing wen|qingwen|-50006\n"
       "前文|qian wen|qianwen|-50038\n"
       "亲闻|qin wen|qinwen|-50004\n"
       "晴雯|qing wen|qingwen|-50007\n"
       "青文|qing wen|qingwen|-50008\n"
       "其你问|qi ni wen|qiniwen|-50033\n"
       "顷闻|qing wen|qingwen|-50009\n"
       "其恩问|qi en wen|qienwen|-50042\n"
       "其敢问|qi gan wen|qiganwen|-50000\n"
       "其滚问|qi gun wen|qigunwen|-50001\n"
       "气根问|qi gen wen|qigenwen|-50002\n"
       "浅闻|qian wen|qianwen|-50039\n"
       "球杆问|qiu gan wen|qiuganwen|-50012\n"
       "虔文|qian wen|qianwen|-50040\n"},
      {"shangahi",
       "上海|shang hai|shanghai|-50009\n"
       "伤害|shang hai|shanghai|-50010\n"
       "上还|shang hai|shanghai|-50011\n"
       "删改|shan gai|shangai|-50000\n"
       "擅改|shan gai|shangai|-50001\n"
       "苫盖|shan gai|shangai|-50002\n"
       "商海|shang hai|shanghai|-50012\n"
       "上啊会|shang a hui|shangahui|-50006\n"
       "上啊吃|shang a chi|shangachi|-50003\n"
       "上啊是|shang a shi|shangashi|-50007\n"
       "上啊还|shang a hai|shangahai|-50004\n"
       "上啊黑|shang a hei|shangahei|-50005\n"
       "上阿志|shang a zhi|shangazhi|-50008\n"
       "删改是|shan gai shi|shangaishi|-50013\n"
       "商大会|shang da hui|shangdahui|-50015\n"
       "上他是|shang ta shi|shangtashi|-50018\n"},
  };
  LiveEngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());
  // Long input is ranked by the language model, short input in part.
  ASSERT_TRUE(engine->languageModelReady());
  for (const auto& c : cases) {
    type(*engine, c.letters);
    std::string rows;
    for (const auto& row : repairRows(*engine))
      rows +=
          row.text + "|" + row.comment + "|" + row.pinyinRepair.value_or("") + "|" + std::to_string(row.index) + "\n";
    EXPECT_EQ(rows, c.rows) << c.letters;
    engine->clear();
  }
}

}  // namespace
}  // namespace quillix
