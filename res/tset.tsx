<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="tset" tilewidth="16" tileheight="16" tilecount="40" columns="10">
 <image source="tset.bmp" width="160" height="64"/>
 <tile id="0" type="solid">
  <properties>
   <property name="cell" type="int" value="1"/>
   <property name="solid" type="bool" value="true"/>
   <property name="what" value="solid brick: the only cell the player collides with"/>
  </properties>
  <objectgroup draworder="index" id="2">
   <object id="1" x="0" y="0" width="16" height="16"/>
  </objectgroup>
  <animation>
   <frame tileid="0" duration="64"/>
   <frame tileid="1" duration="64"/>
   <frame tileid="2" duration="64"/>
   <frame tileid="3" duration="64"/>
   <frame tileid="4" duration="64"/>
   <frame tileid="5" duration="64"/>
   <frame tileid="6" duration="64"/>
   <frame tileid="7" duration="64"/>
   <frame tileid="8" duration="64"/>
   <frame tileid="9" duration="64"/>
  </animation>
 </tile>
 <tile id="1" type="animated">
  <properties>
   <property name="cell" type="int" value="2"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="1" duration="64"/>
   <frame tileid="2" duration="64"/>
   <frame tileid="3" duration="64"/>
   <frame tileid="4" duration="64"/>
   <frame tileid="5" duration="64"/>
   <frame tileid="6" duration="64"/>
   <frame tileid="7" duration="64"/>
   <frame tileid="8" duration="64"/>
   <frame tileid="9" duration="64"/>
   <frame tileid="10" duration="64"/>
  </animation>
 </tile>
 <tile id="2" type="animated">
  <properties>
   <property name="cell" type="int" value="3"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="2" duration="64"/>
   <frame tileid="3" duration="64"/>
   <frame tileid="4" duration="64"/>
   <frame tileid="5" duration="64"/>
   <frame tileid="6" duration="64"/>
   <frame tileid="7" duration="64"/>
   <frame tileid="8" duration="64"/>
   <frame tileid="9" duration="64"/>
   <frame tileid="10" duration="64"/>
   <frame tileid="11" duration="64"/>
  </animation>
 </tile>
 <tile id="3" type="animated">
  <properties>
   <property name="cell" type="int" value="4"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="3" duration="64"/>
   <frame tileid="4" duration="64"/>
   <frame tileid="5" duration="64"/>
   <frame tileid="6" duration="64"/>
   <frame tileid="7" duration="64"/>
   <frame tileid="8" duration="64"/>
   <frame tileid="9" duration="64"/>
   <frame tileid="10" duration="64"/>
   <frame tileid="11" duration="64"/>
   <frame tileid="12" duration="64"/>
  </animation>
 </tile>
 <tile id="4" type="animated">
  <properties>
   <property name="cell" type="int" value="5"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="4" duration="64"/>
   <frame tileid="5" duration="64"/>
   <frame tileid="6" duration="64"/>
   <frame tileid="7" duration="64"/>
   <frame tileid="8" duration="64"/>
   <frame tileid="9" duration="64"/>
   <frame tileid="10" duration="64"/>
   <frame tileid="11" duration="64"/>
   <frame tileid="12" duration="64"/>
   <frame tileid="13" duration="64"/>
  </animation>
 </tile>
 <tile id="5" type="animated">
  <properties>
   <property name="cell" type="int" value="6"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="5" duration="64"/>
   <frame tileid="6" duration="64"/>
   <frame tileid="7" duration="64"/>
   <frame tileid="8" duration="64"/>
   <frame tileid="9" duration="64"/>
   <frame tileid="10" duration="64"/>
   <frame tileid="11" duration="64"/>
   <frame tileid="12" duration="64"/>
   <frame tileid="13" duration="64"/>
   <frame tileid="14" duration="64"/>
  </animation>
 </tile>
 <tile id="6" type="animated">
  <properties>
   <property name="cell" type="int" value="7"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="6" duration="64"/>
   <frame tileid="7" duration="64"/>
   <frame tileid="8" duration="64"/>
   <frame tileid="9" duration="64"/>
   <frame tileid="10" duration="64"/>
   <frame tileid="11" duration="64"/>
   <frame tileid="12" duration="64"/>
   <frame tileid="13" duration="64"/>
   <frame tileid="14" duration="64"/>
   <frame tileid="15" duration="64"/>
  </animation>
 </tile>
 <tile id="7" type="animated">
  <properties>
   <property name="cell" type="int" value="8"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="7" duration="64"/>
   <frame tileid="8" duration="64"/>
   <frame tileid="9" duration="64"/>
   <frame tileid="10" duration="64"/>
   <frame tileid="11" duration="64"/>
   <frame tileid="12" duration="64"/>
   <frame tileid="13" duration="64"/>
   <frame tileid="14" duration="64"/>
   <frame tileid="15" duration="64"/>
   <frame tileid="16" duration="64"/>
  </animation>
 </tile>
 <tile id="8" type="animated">
  <properties>
   <property name="cell" type="int" value="9"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="8" duration="64"/>
   <frame tileid="9" duration="64"/>
   <frame tileid="10" duration="64"/>
   <frame tileid="11" duration="64"/>
   <frame tileid="12" duration="64"/>
   <frame tileid="13" duration="64"/>
   <frame tileid="14" duration="64"/>
   <frame tileid="15" duration="64"/>
   <frame tileid="16" duration="64"/>
   <frame tileid="17" duration="64"/>
  </animation>
 </tile>
 <tile id="9" type="animated">
  <properties>
   <property name="cell" type="int" value="10"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="9" duration="64"/>
   <frame tileid="10" duration="64"/>
   <frame tileid="11" duration="64"/>
   <frame tileid="12" duration="64"/>
   <frame tileid="13" duration="64"/>
   <frame tileid="14" duration="64"/>
   <frame tileid="15" duration="64"/>
   <frame tileid="16" duration="64"/>
   <frame tileid="17" duration="64"/>
   <frame tileid="18" duration="64"/>
  </animation>
 </tile>
 <tile id="10" type="decoration">
  <properties>
   <property name="cell" type="int" value="11"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="drawn and animated, but passable: put it on top of brick"/>
  </properties>
  <animation>
   <frame tileid="10" duration="64"/>
   <frame tileid="11" duration="64"/>
   <frame tileid="12" duration="64"/>
   <frame tileid="13" duration="64"/>
   <frame tileid="14" duration="64"/>
   <frame tileid="15" duration="64"/>
   <frame tileid="16" duration="64"/>
   <frame tileid="17" duration="64"/>
   <frame tileid="18" duration="64"/>
   <frame tileid="19" duration="64"/>
  </animation>
 </tile>
 <tile id="11" type="animated">
  <properties>
   <property name="cell" type="int" value="12"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="11" duration="64"/>
   <frame tileid="12" duration="64"/>
   <frame tileid="13" duration="64"/>
   <frame tileid="14" duration="64"/>
   <frame tileid="15" duration="64"/>
   <frame tileid="16" duration="64"/>
   <frame tileid="17" duration="64"/>
   <frame tileid="18" duration="64"/>
   <frame tileid="19" duration="64"/>
   <frame tileid="20" duration="64"/>
  </animation>
 </tile>
 <tile id="12" type="animated">
  <properties>
   <property name="cell" type="int" value="13"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="12" duration="64"/>
   <frame tileid="13" duration="64"/>
   <frame tileid="14" duration="64"/>
   <frame tileid="15" duration="64"/>
   <frame tileid="16" duration="64"/>
   <frame tileid="17" duration="64"/>
   <frame tileid="18" duration="64"/>
   <frame tileid="19" duration="64"/>
   <frame tileid="20" duration="64"/>
   <frame tileid="21" duration="64"/>
  </animation>
 </tile>
 <tile id="13" type="animated">
  <properties>
   <property name="cell" type="int" value="14"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="13" duration="64"/>
   <frame tileid="14" duration="64"/>
   <frame tileid="15" duration="64"/>
   <frame tileid="16" duration="64"/>
   <frame tileid="17" duration="64"/>
   <frame tileid="18" duration="64"/>
   <frame tileid="19" duration="64"/>
   <frame tileid="20" duration="64"/>
   <frame tileid="21" duration="64"/>
   <frame tileid="22" duration="64"/>
  </animation>
 </tile>
 <tile id="14" type="animated">
  <properties>
   <property name="cell" type="int" value="15"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="14" duration="64"/>
   <frame tileid="15" duration="64"/>
   <frame tileid="16" duration="64"/>
   <frame tileid="17" duration="64"/>
   <frame tileid="18" duration="64"/>
   <frame tileid="19" duration="64"/>
   <frame tileid="20" duration="64"/>
   <frame tileid="21" duration="64"/>
   <frame tileid="22" duration="64"/>
   <frame tileid="23" duration="64"/>
  </animation>
 </tile>
 <tile id="15" type="animated">
  <properties>
   <property name="cell" type="int" value="16"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="15" duration="64"/>
   <frame tileid="16" duration="64"/>
   <frame tileid="17" duration="64"/>
   <frame tileid="18" duration="64"/>
   <frame tileid="19" duration="64"/>
   <frame tileid="20" duration="64"/>
   <frame tileid="21" duration="64"/>
   <frame tileid="22" duration="64"/>
   <frame tileid="23" duration="64"/>
   <frame tileid="24" duration="64"/>
  </animation>
 </tile>
 <tile id="16" type="animated">
  <properties>
   <property name="cell" type="int" value="17"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="16" duration="64"/>
   <frame tileid="17" duration="64"/>
   <frame tileid="18" duration="64"/>
   <frame tileid="19" duration="64"/>
   <frame tileid="20" duration="64"/>
   <frame tileid="21" duration="64"/>
   <frame tileid="22" duration="64"/>
   <frame tileid="23" duration="64"/>
   <frame tileid="24" duration="64"/>
   <frame tileid="25" duration="64"/>
  </animation>
 </tile>
 <tile id="17" type="animated">
  <properties>
   <property name="cell" type="int" value="18"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="17" duration="64"/>
   <frame tileid="18" duration="64"/>
   <frame tileid="19" duration="64"/>
   <frame tileid="20" duration="64"/>
   <frame tileid="21" duration="64"/>
   <frame tileid="22" duration="64"/>
   <frame tileid="23" duration="64"/>
   <frame tileid="24" duration="64"/>
   <frame tileid="25" duration="64"/>
   <frame tileid="26" duration="64"/>
  </animation>
 </tile>
 <tile id="18" type="animated">
  <properties>
   <property name="cell" type="int" value="19"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="18" duration="64"/>
   <frame tileid="19" duration="64"/>
   <frame tileid="20" duration="64"/>
   <frame tileid="21" duration="64"/>
   <frame tileid="22" duration="64"/>
   <frame tileid="23" duration="64"/>
   <frame tileid="24" duration="64"/>
   <frame tileid="25" duration="64"/>
   <frame tileid="26" duration="64"/>
   <frame tileid="27" duration="64"/>
  </animation>
 </tile>
 <tile id="19" type="animated">
  <properties>
   <property name="cell" type="int" value="20"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="19" duration="64"/>
   <frame tileid="20" duration="64"/>
   <frame tileid="21" duration="64"/>
   <frame tileid="22" duration="64"/>
   <frame tileid="23" duration="64"/>
   <frame tileid="24" duration="64"/>
   <frame tileid="25" duration="64"/>
   <frame tileid="26" duration="64"/>
   <frame tileid="27" duration="64"/>
   <frame tileid="28" duration="64"/>
  </animation>
 </tile>
 <tile id="20" type="decoration">
  <properties>
   <property name="cell" type="int" value="21"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="drawn and animated, but passable: put it on top of brick"/>
  </properties>
  <animation>
   <frame tileid="20" duration="64"/>
   <frame tileid="21" duration="64"/>
   <frame tileid="22" duration="64"/>
   <frame tileid="23" duration="64"/>
   <frame tileid="24" duration="64"/>
   <frame tileid="25" duration="64"/>
   <frame tileid="26" duration="64"/>
   <frame tileid="27" duration="64"/>
   <frame tileid="28" duration="64"/>
   <frame tileid="29" duration="64"/>
  </animation>
 </tile>
 <tile id="21" type="animated">
  <properties>
   <property name="cell" type="int" value="22"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="21" duration="64"/>
   <frame tileid="22" duration="64"/>
   <frame tileid="23" duration="64"/>
   <frame tileid="24" duration="64"/>
   <frame tileid="25" duration="64"/>
   <frame tileid="26" duration="64"/>
   <frame tileid="27" duration="64"/>
   <frame tileid="28" duration="64"/>
   <frame tileid="29" duration="64"/>
   <frame tileid="30" duration="64"/>
  </animation>
 </tile>
 <tile id="22" type="animated">
  <properties>
   <property name="cell" type="int" value="23"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="22" duration="64"/>
   <frame tileid="23" duration="64"/>
   <frame tileid="24" duration="64"/>
   <frame tileid="25" duration="64"/>
   <frame tileid="26" duration="64"/>
   <frame tileid="27" duration="64"/>
   <frame tileid="28" duration="64"/>
   <frame tileid="29" duration="64"/>
   <frame tileid="30" duration="64"/>
   <frame tileid="31" duration="64"/>
  </animation>
 </tile>
 <tile id="23" type="animated">
  <properties>
   <property name="cell" type="int" value="24"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="23" duration="64"/>
   <frame tileid="24" duration="64"/>
   <frame tileid="25" duration="64"/>
   <frame tileid="26" duration="64"/>
   <frame tileid="27" duration="64"/>
   <frame tileid="28" duration="64"/>
   <frame tileid="29" duration="64"/>
   <frame tileid="30" duration="64"/>
   <frame tileid="31" duration="64"/>
   <frame tileid="32" duration="64"/>
  </animation>
 </tile>
 <tile id="24" type="animated">
  <properties>
   <property name="cell" type="int" value="25"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="24" duration="64"/>
   <frame tileid="25" duration="64"/>
   <frame tileid="26" duration="64"/>
   <frame tileid="27" duration="64"/>
   <frame tileid="28" duration="64"/>
   <frame tileid="29" duration="64"/>
   <frame tileid="30" duration="64"/>
   <frame tileid="31" duration="64"/>
   <frame tileid="32" duration="64"/>
   <frame tileid="33" duration="64"/>
  </animation>
 </tile>
 <tile id="25" type="animated">
  <properties>
   <property name="cell" type="int" value="26"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="25" duration="64"/>
   <frame tileid="26" duration="64"/>
   <frame tileid="27" duration="64"/>
   <frame tileid="28" duration="64"/>
   <frame tileid="29" duration="64"/>
   <frame tileid="30" duration="64"/>
   <frame tileid="31" duration="64"/>
   <frame tileid="32" duration="64"/>
   <frame tileid="33" duration="64"/>
   <frame tileid="34" duration="64"/>
  </animation>
 </tile>
 <tile id="26" type="animated">
  <properties>
   <property name="cell" type="int" value="27"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="26" duration="64"/>
   <frame tileid="27" duration="64"/>
   <frame tileid="28" duration="64"/>
   <frame tileid="29" duration="64"/>
   <frame tileid="30" duration="64"/>
   <frame tileid="31" duration="64"/>
   <frame tileid="32" duration="64"/>
   <frame tileid="33" duration="64"/>
   <frame tileid="34" duration="64"/>
   <frame tileid="35" duration="64"/>
  </animation>
 </tile>
 <tile id="27" type="animated">
  <properties>
   <property name="cell" type="int" value="28"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="27" duration="64"/>
   <frame tileid="28" duration="64"/>
   <frame tileid="29" duration="64"/>
   <frame tileid="30" duration="64"/>
   <frame tileid="31" duration="64"/>
   <frame tileid="32" duration="64"/>
   <frame tileid="33" duration="64"/>
   <frame tileid="34" duration="64"/>
   <frame tileid="35" duration="64"/>
   <frame tileid="36" duration="64"/>
  </animation>
 </tile>
 <tile id="28" type="animated">
  <properties>
   <property name="cell" type="int" value="29"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="a later step of an animation: drawn from this step on, passable"/>
  </properties>
  <animation>
   <frame tileid="28" duration="64"/>
   <frame tileid="29" duration="64"/>
   <frame tileid="30" duration="64"/>
   <frame tileid="31" duration="64"/>
   <frame tileid="32" duration="64"/>
   <frame tileid="33" duration="64"/>
   <frame tileid="34" duration="64"/>
   <frame tileid="35" duration="64"/>
   <frame tileid="36" duration="64"/>
   <frame tileid="37" duration="64"/>
  </animation>
 </tile>
 <tile id="29" type="unused">
  <properties>
   <property name="cell" type="int" value="30"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="neither drawn nor solid: the game shows an empty cell"/>
  </properties>
 </tile>
 <tile id="30" type="spawn">
  <properties>
   <property name="cell" type="int" value="31"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="where the player starts; the game does not draw it"/>
  </properties>
 </tile>
 <tile id="31" type="unused">
  <properties>
   <property name="cell" type="int" value="32"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="neither drawn nor solid: the game shows an empty cell"/>
  </properties>
 </tile>
 <tile id="32" type="unused">
  <properties>
   <property name="cell" type="int" value="33"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="neither drawn nor solid: the game shows an empty cell"/>
  </properties>
 </tile>
 <tile id="33" type="unused">
  <properties>
   <property name="cell" type="int" value="34"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="neither drawn nor solid: the game shows an empty cell"/>
  </properties>
 </tile>
 <tile id="34" type="unused">
  <properties>
   <property name="cell" type="int" value="35"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="neither drawn nor solid: the game shows an empty cell"/>
  </properties>
 </tile>
 <tile id="35" type="unused">
  <properties>
   <property name="cell" type="int" value="36"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="neither drawn nor solid: the game shows an empty cell"/>
  </properties>
 </tile>
 <tile id="36" type="unused">
  <properties>
   <property name="cell" type="int" value="37"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="neither drawn nor solid: the game shows an empty cell"/>
  </properties>
 </tile>
 <tile id="37" type="unused">
  <properties>
   <property name="cell" type="int" value="38"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="neither drawn nor solid: the game shows an empty cell"/>
  </properties>
 </tile>
 <tile id="38" type="unused">
  <properties>
   <property name="cell" type="int" value="39"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="neither drawn nor solid: the game shows an empty cell"/>
  </properties>
 </tile>
 <tile id="39" type="unused">
  <properties>
   <property name="cell" type="int" value="40"/>
   <property name="solid" type="bool" value="false"/>
   <property name="what" value="neither drawn nor solid: the game shows an empty cell"/>
  </properties>
 </tile>
</tileset>
